// The desktop program from its command line to its main loop.
#pragma once

// Parses the command line, finds and prepares the folders, builds the
// machine, starts the game given (or the start-up menu) and runs. Returns
// the exit status; usage errors return 2 and unreadable files 1, each after
// one line on standard error.
int desktop_main(int argc, char **argv);

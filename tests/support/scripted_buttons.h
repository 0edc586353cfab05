// Scripted buttons for tests, installed through plat_set_input_source: input
// changes queued here are handed to the button reader one per call, as SDL
// events would be.
#pragma once

// Installs the scripted source and empties the queue.
void plat_script_use();
void plat_script_press(int button);
void plat_script_release(int button);
// Queues a press followed by the release of the same button.
void plat_script_tap(int button);
// Queues polls that find no event, so that what was pressed stays held while
// the reader is called that many times.
void plat_script_idle(int polls);
// Number of queued changes not yet taken by the reader.
int plat_script_pending();

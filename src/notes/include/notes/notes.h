// Messages of the devices for the person using the program: start-up notes,
// warnings and the reasons a device could not be built. A device never
// prints them; it hands them to the sink of the machine whose call is
// running on this thread (a notes_scope_t), and with none they are dropped.
#pragma once

#include <cstdarg>

enum { NOTE_DEBUG = 0, NOTE_INFO = 1, NOTE_WARN = 2, NOTE_ERROR = 3 };

// Receives each message whole, its line feed included as the programs print it.
using notes_sink_t = void (*)(void *user, int level, const char *message);

// For as long as it lives, the messages of this thread go to `sink`; the
// sink it replaced is restored at its end, so scopes nest.
class notes_scope_t {
  public:
    notes_scope_t(notes_sink_t sink, void *user);
    ~notes_scope_t();
    notes_scope_t(const notes_scope_t &) = delete;
    notes_scope_t &operator=(const notes_scope_t &) = delete;

  private:
    notes_sink_t old_sink_;
    void *old_user_;
};

[[gnu::format(printf, 2, 3)]] void note(int level, const char *fmt, ...);
// The sink of this thread's scope, for a thread that a device starts to
// say its notes in the same place (null: none).
notes_sink_t notes_current_sink(void **user);
// The system's error text for `errnum` after `what`, as perror writes it.
void note_errno(const char *what, int errnum);

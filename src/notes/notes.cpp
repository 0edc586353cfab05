#include "notes/notes.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The sink of the call running on this thread: set only inside a scope, so
// consoles on different threads or one after another never share it.
thread_local notes_sink_t current_sink = nullptr;
thread_local void *current_user = nullptr;

} // namespace

notes_scope_t::notes_scope_t(notes_sink_t sink, void *user)
    : old_sink_(current_sink), old_user_(current_user) {
    current_sink = sink;
    current_user = user;
}

notes_scope_t::~notes_scope_t() {
    current_sink = old_sink_;
    current_user = old_user_;
}

notes_sink_t notes_current_sink(void **user) {
    *user = current_user;
    return current_sink;
}

void note(int level, const char *fmt, ...) {
    if (!current_sink) return;
    va_list ap;
    va_start(ap, fmt);
    char small[256];
    va_list again;
    va_copy(again, ap);
    const int n = vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    if (n < 0) {
        va_end(again);
        return;
    }
    if ((size_t)n < sizeof small) {
        va_end(again);
        current_sink(current_user, level, small);
        return;
    }
    std::string text((size_t)n + 1, '\0');
    vsnprintf(text.data(), text.size(), fmt, again);
    va_end(again);
    text.pop_back();
    current_sink(current_user, level, text.c_str());
}

void note_errno(const char *what, int errnum) {
    note(NOTE_ERROR, "%s: %s\n", what, strerror(errnum));
}

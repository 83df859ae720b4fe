// The signals held while the rc file changes, and whether one that came
// meanwhile would have ended the tool.

#ifndef ZORVES_HELD_SIGNALS_H_
#define ZORVES_HELD_SIGNALS_H_

#include <signal.h>

// Holds every signal that can be held, except those that only a fault of
// the tool itself raises (SIGSEGV and the like): one that comes meanwhile
// waits until releaseSignals. |before| gets the mask to give back.
// Returns false with errno set.
bool holdSignals(sigset_t* before);

// Gives back the mask that holdSignals saved. A signal held meanwhile
// takes effect now.
void releaseSignals(const sigset_t& before);

// Whether a signal is waiting that will end the tool once released: its
// action is the default, that default ends a process, and it was not
// already blocked in |before| (a mask the tool inherited and gives back,
// under which that signal would never reach it). An ignored signal, one
// with a handler, or one whose default does nothing (SIGCHLD, SIGWINCH)
// or stops the tool does not count.
bool endingSignalPending(const sigset_t& before);

#endif  // ZORVES_HELD_SIGNALS_H_

// The signals held while the rc file changes, and whether one that came
// meanwhile would have ended the tool.

#ifndef ZORVES_HELD_SIGNALS_H_
#define ZORVES_HELD_SIGNALS_H_

#include <cstdint>

#include "answer.h"

// A mask as the kernel takes it: bit n - 1 for signal n, every number
// from 1 to 64. The C library's sigset_t cannot stand in for it: its
// calls quietly leave out the numbers it keeps for its own threads.
using SignalMask = std::uint64_t;

// The highest signal number the kernel delivers here.
constexpr int kMaxSignal = 64;

// Holds every signal from 1 to kMaxSignal; the kernel itself leaves out
// SIGKILL and SIGSTOP, and still delivers a fault of the tool's own
// (SIGSEGV and the like) whatever the mask. One that comes meanwhile
// waits until releaseSignals. |before| gets the mask to give back.
// Returns false with errno set.
bool holdSignals(SignalMask* before);

// Gives back the mask that holdSignals saved. A signal held meanwhile
// takes effect now.
void releaseSignals(SignalMask before);

// Whether a signal is waiting that will end the tool once released: its
// action is the default, that default ends a process, and it was not
// already blocked in |before| (a mask the tool inherited and gives back,
// under which that signal would never reach it). An ignored signal, one
// with a handler, or one whose default does nothing (SIGCHLD, SIGWINCH)
// or stops the tool does not count. Can't tell when the kernel cannot
// say which signals wait, or what the action of a waiting one is.
Answer endingSignalPending(SignalMask before);

// The signals that would end the tool if one came now, as
// endingSignalPending counts them.
SignalMask endingSignals(SignalMask before);

enum class Wake { kReady, kSignalled, kTimedOut };

// Sleeps until |fd| has one of |events| (poll's), a signal is pending
// that would end the tool (endingSignalPending, |before| being the mask
// to give back), or |milliseconds| have passed (-1: no end). It wakes
// for nothing else: the signals are watched through a descriptor, never
// by looking again and again. A negative |fd| waits for a signal or the
// end alone. A signal already pending is found at once.
Wake sleepUntil(int fd, short events, long milliseconds, SignalMask before);

// Waits, under held signals, until |fd| can take a short write (a line
// or two) without waiting, or until a signal is pending that would end
// the tool (endingSignalPending). A hold must not outlast a reader that
// never reads: a full pipe, a terminal paused with Ctrl-S. A look that
// fails is no room: it is made again. Returns false when such a signal
// came; true when the write may go, or when there is no descriptor
// (fd < 0) to wait on.
bool writableOrSignalled(int fd, SignalMask before);

#endif  // ZORVES_HELD_SIGNALS_H_

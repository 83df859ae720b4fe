#include "held_signals.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "interrupted.h"

namespace {

constexpr SignalMask bit(int sig) {
  return SignalMask{1} << (sig - 1);
}

// Whether |sig|'s default action ends the process (with or without a
// core), rather than doing nothing or stopping it.
bool defaultEnds(int sig) {
  switch (sig) {
    case SIGCHLD:
    case SIGCONT:
    case SIGURG:
    case SIGWINCH:
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
      return false;
    default:
      return true;
  }
}

// The kernel's own record of an action (x86-64, arm64 and the other
// generic layouts): the C library's sigaction refuses the numbers it
// keeps for itself, whose action is the kernel's default all the same.
struct KernelAction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();  // cppcheck-suppress unusedStructMember
  SignalMask mask;
};

Answer actionIsDefault(int sig) {
  KernelAction action = {};
  if (syscall(SYS_rt_sigaction, sig, nullptr, &action, sizeof(SignalMask)) != 0)
    return Answer::kCantTell;
  return (action.flags & SA_SIGINFO) == 0 && action.handler == SIG_DFL
             ? Answer::kYes
             : Answer::kNo;
}

bool setMask(int how, const SignalMask* mask, SignalMask* old) {
  return syscall(SYS_rt_sigprocmask, how, mask, old, sizeof(SignalMask)) == 0;
}

}  // namespace

bool holdSignals(SignalMask* before) {
  // SIGKILL and SIGSTOP cannot be held; the kernel leaves them out.
  const SignalMask all = ~SignalMask{0};
  return setMask(SIG_BLOCK, &all, before);
}

void releaseSignals(SignalMask before) {
  setMask(SIG_SETMASK, &before, nullptr);
}

bool writableOrSignalled(int fd, SignalMask before) {
  // Often enough that Ctrl-C seems to act at once.
  constexpr int kLookEveryMilliseconds = 20;
  if (fd < 0)
    return true;
  constexpr long kNanosecondsPerMillisecond = 1'000'000L;
  const struct timespec pause = {
      0, kLookEveryMilliseconds * kNanosecondsPerMillisecond};
  struct pollfd ready = {fd, POLLOUT, 0};
  for (;;) {
    int looked = retryInterrupted(
        [&] { return poll(&ready, 1, kLookEveryMilliseconds); });
    if (looked > 0)
      return true;
    // A look at the signals that fails is no signal: the wait goes on,
    // and a signal that came takes effect once the hold ends.
    switch (endingSignalPending(before)) {
      case Answer::kYes:
        return false;
      case Answer::kNo:
      case Answer::kCantTell:
        break;
    }
    // A look that failed says nothing of room: the write could wait for
    // ever with signals held. Look again after the pause poll would have
    // waited.
    if (looked < 0)
      nanosleep(&pause, nullptr);
  }
}

Answer endingSignalPending(SignalMask before) {
  SignalMask pending = 0;
  if (syscall(SYS_rt_sigpending, &pending, sizeof pending) != 0)
    return Answer::kCantTell;
  // Linux keeps a held signal pending even when its action is to ignore
  // it, so the action is looked at too.
  Answer found = Answer::kNo;
  for (int sig = 1; sig <= kMaxSignal; ++sig) {
    if ((pending & bit(sig)) == 0 || (before & bit(sig)) != 0 ||
        !defaultEnds(sig))
      continue;
    switch (actionIsDefault(sig)) {
      case Answer::kYes:
        return Answer::kYes;
      case Answer::kNo:
        break;
      case Answer::kCantTell:
        found = Answer::kCantTell;
        break;
    }
  }
  return found;
}

#include "held_signals.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "deadline.h"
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

namespace {

// A descriptor that polls readable while a signal of |mask| is pending,
// and leaves it pending: it is never read. |fd| is -1 for a new one, or
// one made before, whose set it changes. Returns -1 when the kernel
// cannot make one (too many open files, no memory).
int signalsDescriptor(int fd, SignalMask mask) {
  return static_cast<int>(syscall(SYS_signalfd4, fd, &mask, sizeof mask,
                                  SFD_CLOEXEC | SFD_NONBLOCK));
}

// The signals pending now; false when the kernel cannot say.
bool pendingSignals(SignalMask* pending) {
  return syscall(SYS_rt_sigpending, pending, sizeof *pending) == 0;
}

}  // namespace

namespace {

// A signal woke the wait and did not end the run after all (its action
// changed meanwhile, or could not be told): the pending ones are left
// out of |signals|, which would otherwise stay readable for ever. False
// when that cannot be done.
bool watchOnly(int signals, SignalMask before) {
  SignalMask pending = 0;
  return pendingSignals(&pending) &&
         signalsDescriptor(signals, endingSignals(before) & ~pending) >= 0;
}

}  // namespace

SignalMask endingSignals(SignalMask before) {
  SignalMask ending = 0;
  for (int sig = 1; sig <= kMaxSignal; ++sig) {
    if ((before & bit(sig)) != 0 || !defaultEnds(sig))
      continue;
    // One whose action cannot be told is watched too: waking for it
    // costs a look, missing it could keep the run waiting.
    switch (actionIsDefault(sig)) {
      case Answer::kYes:
      case Answer::kCantTell:
        ending |= bit(sig);
        break;
      case Answer::kNo:
        break;
    }
  }
  return ending;
}

Wake sleepUntil(int fd, short events, long milliseconds, SignalMask before) {
  // Where the kernel gives no descriptor for the signals, or a look
  // fails, the wait looks for them this often instead: often enough that
  // Ctrl-C seems to act at once.
  constexpr int kLookEveryMilliseconds = 20;
  const Deadline deadline = deadlineAfter(milliseconds);
  // Most waits end at the first look, which does not wait: only then is
  // the descriptor for the signals made.
  bool watching = false;
  int signals = -1;
  Wake wake = Wake::kTimedOut;
  for (;;) {
    int left = millisecondsLeft(deadline);
    if (!watching)
      left = 0;
    else if (signals < 0 && (left < 0 || left > kLookEveryMilliseconds))
      left = kLookEveryMilliseconds;
    struct pollfd ready[2] = {{fd, events, 0}, {signals, POLLIN, 0}};
    int looked = retryInterrupted([&] { return poll(ready, 2, left); });
    if (looked > 0 && fd >= 0 && ready[0].revents != 0) {
      wake = Wake::kReady;
      break;
    }
    // A look at the signals that fails is no signal: the wait goes on,
    // and a signal that came takes effect once the hold ends.
    bool signalled = false;
    switch (endingSignalPending(before)) {
      case Answer::kYes:
        signalled = true;
        break;
      case Answer::kNo:
      case Answer::kCantTell:
        break;
    }
    if (signalled) {
      wake = Wake::kSignalled;
      break;
    }
    if (millisecondsLeft(deadline) == 0)
      break;
    if (!watching) {
      // Only the signals that end the run wake the wait: another, never
      // read from the descriptor, would wake it at once for ever after.
      watching = true;
      signals = signalsDescriptor(-1, endingSignals(before));
    } else if (looked < 0) {
      // A look that failed says nothing of room or of signals: look
      // again after the pause that poll would have waited.
      pauseMilliseconds(kLookEveryMilliseconds);
    } else if (signals >= 0 && ready[1].revents != 0 &&
               !watchOnly(signals, before)) {
      // The descriptor would wake the wait again at once: the wait looks
      // for signals now and then instead.
      close(signals);
      signals = -1;
    }
  }
  if (signals >= 0)
    close(signals);
  return wake;
}

bool writableOrSignalled(int fd, SignalMask before) {
  if (fd < 0)
    return true;
  return sleepUntil(fd, POLLOUT, -1, before) != Wake::kSignalled;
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

#include "held_signals.h"

namespace {

// Raised by the tool's own faults, where holding them would only hide the
// fault; the kernel ends the tool for them whatever the mask.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};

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

bool actionIsDefault(int sig) {
  struct sigaction action = {};
  if (sigaction(sig, nullptr, &action) != 0)
    return false;
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_DFL;
}

}  // namespace

bool holdSignals(sigset_t* before) {
  sigset_t held;
  // SIGKILL and SIGSTOP cannot be held; the kernel leaves them out.
  sigfillset(&held);
  for (int sig : kFaultSignals)
    sigdelset(&held, sig);
  return sigprocmask(SIG_BLOCK, &held, before) == 0;
}

void releaseSignals(const sigset_t& before) {
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

bool endingSignalPending(const sigset_t& before) {
  sigset_t pending;
  if (sigpending(&pending) != 0)
    return false;
  // Linux keeps a held signal pending even when its action is to ignore
  // it, so the action is looked at too.
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&pending, sig) == 1 && sigismember(&before, sig) != 1 &&
        defaultEnds(sig) && actionIsDefault(sig))
      return true;
  }
  return false;
}

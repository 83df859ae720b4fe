#include "held_signals.h"

#include <gtest/gtest.h>

namespace {

void handler(int /*sig*/) {}

enum class Action { kDefault, kIgnored, kHandled, kBlockedBefore };

// Whether |sig|, with |action|, raised while the signals are held, counts
// as one that would end the tool. The signal is taken back before the
// mask is given back, so the test process never gets it.
bool countsAsEnding(int sig, Action action) {
  struct sigaction old = {};
  struct sigaction now = {};
  now.sa_handler = action == Action::kIgnored   ? SIG_IGN
                   : action == Action::kHandled ? handler
                                                : SIG_DFL;
  sigaction(sig, &now, &old);
  sigset_t start;
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, sig);
  sigprocmask(action == Action::kBlockedBefore ? SIG_BLOCK : SIG_UNBLOCK, &just,
              &start);
  sigset_t before;
  EXPECT_TRUE(holdSignals(&before));
  raise(sig);
  bool ending = endingSignalPending(before);
  const struct timespec now0 = {0, 0};
  sigtimedwait(&just, nullptr, &now0);
  releaseSignals(before);
  sigprocmask(SIG_SETMASK, &start, nullptr);
  sigaction(sig, &old, nullptr);
  return ending;
}

TEST(HeldSignals, OnlyASignalThatWouldEndTheToolCounts) {
  struct Case {
    int sig;
    Action action;
    bool ending;
  } const cases[] = {
      {SIGUSR1, Action::kDefault, true},
      {SIGTERM, Action::kDefault, true},
      {SIGALRM, Action::kDefault, true},
      {SIGXFSZ, Action::kDefault, true},
      {SIGRTMIN + 3, Action::kDefault, true},
      // nohup, or a background job started by a script.
      {SIGHUP, Action::kIgnored, false},
      {SIGINT, Action::kIgnored, false},
      {SIGUSR1, Action::kHandled, false},
      // Blocked when the tool started, and blocked again when it ends.
      {SIGTERM, Action::kBlockedBefore, false},
      // Their default does nothing, or stops.
      {SIGCHLD, Action::kDefault, false},
      {SIGWINCH, Action::kDefault, false},
      {SIGURG, Action::kDefault, false},
      {SIGTSTP, Action::kDefault, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(countsAsEnding(c.sig, c.action), c.ending)
        << "signal " << c.sig << ", action " << static_cast<int>(c.action);
}

TEST(HeldSignals, HoldsAllButTheToolsOwnFaults) {
  sigset_t before;
  ASSERT_TRUE(holdSignals(&before));
  sigset_t held;
  sigprocmask(SIG_BLOCK, nullptr, &held);
  releaseSignals(before);
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGUSR1, SIGUSR2,
                  SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGXCPU, SIGXFSZ,
                  SIGSYS, SIGABRT, SIGRTMIN, SIGRTMAX})
    EXPECT_EQ(sigismember(&held, sig), 1) << "signal " << sig;
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
    EXPECT_EQ(sigismember(&held, sig), 0) << "signal " << sig;
  EXPECT_FALSE(endingSignalPending(before));
}

}  // namespace

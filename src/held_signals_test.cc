#include "held_signals.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "test_util.h"

namespace {

void handler(int /*sig*/) {}

enum class Action { kDefault, kIgnored, kHandled, kBlockedBefore };

// Whether |sig|, with |action|, raised while the signals are held, counts
// as one that would end the tool. The signal is taken back before the
// mask is given back, so the test process never gets it. The kernel's
// own calls send and take it, which take any number.
bool countsAsEnding(int sig, Action action) {
  SignalStart start(sig, action == Action::kIgnored ? SignalStart::kIgnored
                                                    : SignalStart::kDefault);
  struct sigaction old = {};
  if (action == Action::kHandled) {
    struct sigaction now = {};
    now.sa_handler = handler;
    sigaction(sig, &now, &old);
  }
  SignalMask just = SignalMask{1} << (sig - 1);
  if (action == Action::kBlockedBefore)
    syscall(SYS_rt_sigprocmask, SIG_BLOCK, &just, nullptr, sizeof just);
  SignalMask before;
  EXPECT_TRUE(holdSignals(&before));
  syscall(SYS_tgkill, getpid(), gettid(), sig);
  bool ending = endingSignalPending(before) == Answer::kYes;
  const struct timespec now0 = {0, 0};
  syscall(SYS_rt_sigtimedwait, &just, nullptr, &now0, sizeof just);
  releaseSignals(before);
  if (action == Action::kHandled)
    sigaction(sig, &old, nullptr);
  return ending;
}

// Valgrind delivers a fault signal at once, held or not, and keeps the
// highest number for itself: under it those rows are left out.
bool underValgrind() {
  const char* preload = getenv("LD_PRELOAD");
  return preload != nullptr && strstr(preload, "vgpreload") != nullptr;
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
      {SIGRTMAX, Action::kDefault, true},
      // A fault signal sent by another program waits like the rest.
      {SIGSEGV, Action::kDefault, true},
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
  for (const Case& c : cases) {
    if ((c.sig == SIGSEGV || c.sig == SIGRTMAX) && underValgrind())
      continue;
    EXPECT_EQ(countsAsEnding(c.sig, c.action), c.ending)
        << "signal " << c.sig << ", action " << static_cast<int>(c.action);
  }
}

// Every number the kernel can deliver is held, those that the C library
// keeps for itself and the faults included; only SIGKILL and SIGSTOP
// cannot be.
TEST(HeldSignals, HoldsEverySignalButKillAndStop) {
  SignalMask before;
  ASSERT_TRUE(holdSignals(&before));
  SignalMask held = 0;
  syscall(SYS_rt_sigprocmask, SIG_BLOCK, nullptr, &held, sizeof held);
  releaseSignals(before);
  SignalMask after = 0;
  syscall(SYS_rt_sigprocmask, SIG_BLOCK, nullptr, &after, sizeof after);
  EXPECT_EQ(after, before);
  for (int sig = 1; sig <= kMaxSignal; ++sig) {
    bool can = sig != SIGKILL && sig != SIGSTOP;
    EXPECT_EQ((held >> (sig - 1)) & 1, can ? 1U : 0U) << "signal " << sig;
  }
  EXPECT_EQ(endingSignalPending(before), Answer::kNo);
}

// The numbers below SIGRTMIN that the C library keeps for its threads
// are held and counted like any other: their default ends the tool. (make
// and ninja start programs with them ignored; then they do not.)
TEST(HeldSignals, ALibraryReservedNumberCounts) {
  for (int sig = 32; sig < SIGRTMIN; ++sig) {
    EXPECT_TRUE(countsAsEnding(sig, Action::kDefault)) << "signal " << sig;
    EXPECT_FALSE(countsAsEnding(sig, Action::kIgnored)) << "signal " << sig;
    EXPECT_FALSE(countsAsEnding(sig, Action::kBlockedBefore))
        << "signal " << sig;
  }
}

}  // namespace

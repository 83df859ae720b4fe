#include "held_signals.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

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
  SignalMask before;
  EXPECT_TRUE(holdSignals(&before));
  raise(sig);
  bool ending = endingSignalPending(before) == Answer::kYes;
  const struct timespec now0 = {0, 0};
  sigtimedwait(&just, nullptr, &now0);
  releaseSignals(before);
  sigprocmask(SIG_SETMASK, &start, nullptr);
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
// are held and counted like any other: their default ends the tool.
TEST(HeldSignals, ALibraryReservedNumberCounts) {
  for (int sig = 32; sig < SIGRTMIN; ++sig) {
    SignalMask before;
    ASSERT_TRUE(holdSignals(&before));
    syscall(SYS_tgkill, getpid(), gettid(), sig);
    EXPECT_EQ(endingSignalPending(before), Answer::kYes) << "signal " << sig;
    // Taken back with the kernel's own call, which takes any number.
    SignalMask just = SignalMask{1} << (sig - 1);
    const struct timespec now0 = {0, 0};
    syscall(SYS_rt_sigtimedwait, &just, nullptr, &now0, sizeof just);
    releaseSignals(before);
  }
}

}  // namespace

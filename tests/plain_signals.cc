// plain_signals COMMAND [ARG]...: runs COMMAND with every signal's action
// the default and no signal blocked, as a login shell starts a program,
// whatever this process inherited. The end-to-end tests start through it:
// they send signals and expect what the default does, while make and
// ninja start programs with the C library's own numbers (32, 33) ignored,
// nohup with SIGHUP ignored, and a shell's background job with SIGINT and
// SIGQUIT ignored. The kernel's own calls set them: the C library's
// refuse the numbers it keeps for itself.

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kMaxSignal = 64;
// As a shell's: it could not start, or the command was not found.
constexpr int kFailed = 2;
constexpr int kNotRun = 127;

// The kernel's own record of an action (x86-64, arm64 and the other
// generic layouts).
struct KernelAction {
  void (*handler)(int);
  unsigned long flags;  // cppcheck-suppress unusedStructMember
  void (*restorer)();   // cppcheck-suppress unusedStructMember
  unsigned long long mask;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fputs("usage: plain_signals COMMAND [ARG]...\n", stderr);
    return kFailed;
  }
  for (int sig = 1; sig <= kMaxSignal; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP)
      continue;
    KernelAction action = {};
    action.handler = SIG_DFL;
    if (syscall(SYS_rt_sigaction, sig, &action, nullptr, sizeof action.mask) !=
        0) {
      fprintf(stderr, "plain_signals: signal %d: %s\n", sig, strerror(errno));
      return kFailed;
    }
  }
  const unsigned long long none = 0;
  if (syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, sizeof none) !=
      0) {
    fprintf(stderr, "plain_signals: the mask: %s\n", strerror(errno));
    return kFailed;
  }
  execvp(argv[1], argv + 1);
  fprintf(stderr, "plain_signals: %s: %s\n", argv[1], strerror(errno));
  return kNotRun;
}

#include "file_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "deadline.h"
#include "held_signals.h"
#include "interrupted.h"

namespace {

// How often the path is opened and locked in all.
constexpr int kOpenTries = 3;

// Between the create and the lock, another run may have taken the lock,
// written its lines and gone: the file is then that run's, rewritten in
// place like any old file and never removed. When fstat cannot tell, the
// file is not taken for this run's either. Its name is still synced.
void disownIfWritten(InPlaceFile* file) {
  if (!file->own)
    return;
  switch (stillAsLeft(file->fd, file->left)) {
    case Answer::kYes:
      break;
    case Answer::kNo:
    case Answer::kCantTell:
      file->own = false;
      break;
  }
}

// Whether the file this run made is gone now, by takeAwayMade.
bool takenAway(const InPlaceFile& file) {
  switch (takeAwayMade(file)) {
    case TakenAway::kRemoved:
    case TakenAway::kGone:
    case TakenAway::kReplaced:
      return true;
    case TakenAway::kTheirs:
    case TakenAway::kEmptied:
    case TakenAway::kCantTell:
      return false;
  }
  return false;
}

}  // namespace

Answer stillNames(const char* path, const InPlaceFile& file) {
  struct stat named;
  if (stat(path, &named) != 0)
    return errno == ENOENT || errno == ENOTDIR ? Answer::kNo
                                               : Answer::kCantTell;
  bool same = named.st_dev == file.dev && named.st_ino == file.ino;
  return same ? Answer::kYes : Answer::kNo;
}

namespace {

// A process of the tool's own that waits for the lock in a blocking
// flock, which nothing can poll: it shares the open file, so that the
// lock it takes is this run's. It says so through a pipe, which the run
// sleeps on together with the signals that end it.
struct LockHelper {
  pid_t pid;
  int answer;  // the pipe's end to read; -1 when there is no helper
};

// Closes every descriptor but |a| and |b|: what the run holds (its
// streams, a pipe that its parent waits to see closed) is not the
// helper's to keep open, should it outlive the run a moment. Where the
// kernel cannot close a range, the standard streams go at least.
void keepOnly(int a, int b) {
  const unsigned low = static_cast<unsigned>(a < b ? a : b);
  const unsigned high = static_cast<unsigned>(a < b ? b : a);
  const bool closed =
      (low == 0 || syscall(SYS_close_range, 0U, low - 1, 0U) == 0) &&
      (high <= low + 1 ||
       syscall(SYS_close_range, low + 1, high - 1, 0U) == 0) &&
      syscall(SYS_close_range, high + 1, ~0U, 0U) == 0;
  if (closed)
    return;
  for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
    if (stream != a && stream != b)
      close(stream);
  }
}

[[noreturn]] void waitForLockThenSay(int fd, int say, pid_t parent) {
  // Nothing of it outlives the run, even one that is killed.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
    _exit(1);
  const SignalMask all = ~SignalMask{0};
  syscall(SYS_rt_sigprocmask, SIG_BLOCK, &all, nullptr, sizeof all);
  keepOnly(fd, say);
  int reason = 0;
  if (retryInterrupted([&] { return flock(fd, LOCK_EX); }) != 0)
    reason = errno;
  // A word that cannot be written reads as none: the end closes below.
  [[maybe_unused]] ssize_t told = write(say, &reason, sizeof reason);
  // The lock, once taken, is the run's through its own descriptor.
  close(fd);
  close(say);
  // It never ends by itself, only by the run's SIGKILL (or with the
  // run): until the run has waited for it, its pid is not free for
  // another process, which the kill would hit instead where SIGCHLD is
  // ignored and no one waits for the helper's end.
  for (;;)
    pause();
}

LockHelper startHelper(int fd) {
  LockHelper helper = {-1, -1};
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0)
    return helper;
  pid_t parent = getpid();
  helper.pid = fork();
  if (helper.pid == 0) {
    close(ends[0]);
    waitForLockThenSay(fd, ends[1], parent);
  }
  close(ends[1]);
  if (helper.pid < 0)
    close(ends[0]);
  else
    helper.answer = ends[0];
  return helper;
}

// Ends the helper, whatever it is doing, and waits until it is gone.
void stopHelper(LockHelper* helper) {
  if (helper->answer < 0)
    return;
  // One that cannot be killed is not waited for: it still dies with the
  // run (PR_SET_PDEATHSIG), and a wait for it could last for ever.
  if (kill(helper->pid, SIGKILL) == 0)
    retryInterrupted([&] { return waitpid(helper->pid, nullptr, 0); });
  close(helper->answer);
  helper->answer = -1;
}

// What the helper said: 0 for the lock taken, an errno for a failed
// flock, or -1 when it ended without a word (it was killed).
int helperAnswer(const LockHelper& helper) {
  int reason = -1;
  ssize_t got = retryInterrupted(
      [&] { return read(helper.answer, &reason, sizeof reason); });
  return got == sizeof reason ? reason : -1;
}

}  // namespace

Lock lockFile(int fd, SignalMask before, LockWait wait) {
  // Where no helper can be had (no process or pipe left to this user),
  // the lock is tried again this often instead.
  constexpr long kTryEveryMilliseconds = 20;
  Deadline deadline = deadlineAfter(wait.milliseconds);
  LockHelper helper = {-1, -1};
  bool helped = false;
  Lock lock = Lock::kBusy;
  for (;;) {
    if (retryInterrupted([&] { return flock(fd, LOCK_EX | LOCK_NB); }) == 0) {
      lock = Lock::kHeld;
      break;
    }
    if (errno != EWOULDBLOCK) {
      lock = Lock::kFailed;
      break;
    }
    // Ctrl-C while waiting ends the run at once, with nothing touched. A
    // look that fails is no signal: the wait is bounded all the same.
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
      lock = Lock::kSignalled;
      break;
    }
    long left = millisecondsLeft(deadline);
    if (left == 0)
      break;
    if (!helped) {
      helped = true;
      helper = startHelper(fd);
    }
    if (helper.answer < 0) {
      sleepUntil(-1, 0,
                 left < kTryEveryMilliseconds ? left : kTryEveryMilliseconds,
                 before);
      continue;
    }
    if (sleepUntil(helper.answer, POLLIN, left, before) != Wake::kReady)
      continue;
    int reason = helperAnswer(helper);
    stopHelper(&helper);
    if (reason > 0) {
      errno = reason;
      lock = Lock::kFailed;
      break;
    }
    // Taken (the try above finds it ours), or a helper that was killed:
    // the rest of the wait goes on without one.
  }
  stopHelper(&helper);
  return lock;
}

Lock lockNamedFile(const char* path, InPlaceFile* file, SignalMask before,
                   LockWait wait) {
  for (int tries = 1;; ++tries) {
    Lock lock = lockFile(file->fd, before, wait);
    if (lock != Lock::kHeld)
      return lock;
    switch (stillNames(path, *file)) {
      case Answer::kYes:
        disownIfWritten(file);
        return Lock::kHeld;
      case Answer::kCantTell:
        return Lock::kFailed;
      case Answer::kNo:
        break;
    }
    // Taken away while the lock still keeps other runs out. One that
    // cannot be is left open, for the caller to say so.
    if (file->own && !takenAway(*file))
      return Lock::kChanging;
    if (tries == kOpenTries)
      return Lock::kChanging;
    close(file->fd);
    switch (openInPlace(path, file)) {
      case OpenResult::kOpen:
        break;
      case OpenResult::kFailed:
        return Lock::kOpenFailed;
      case OpenResult::kMadeLeft:
        return Lock::kMadeLeft;
    }
  }
}

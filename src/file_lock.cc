#include "file_lock.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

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

Lock lockFile(int fd, SignalMask before, LockWait wait) {
  constexpr long kNanosecondsPerMillisecond = 1'000'000L;
  constexpr long kMillisecondsPerSecond = 1000;
  const struct timespec pause = {
      wait.pauseMilliseconds / kMillisecondsPerSecond,
      wait.pauseMilliseconds % kMillisecondsPerSecond *
          kNanosecondsPerMillisecond};
  for (int tries = 1;; ++tries) {
    if (retryInterrupted([&] { return flock(fd, LOCK_EX | LOCK_NB); }) == 0)
      return Lock::kHeld;
    if (errno != EWOULDBLOCK)
      return Lock::kFailed;
    // Ctrl-C while waiting ends the run at once, with nothing touched. A
    // look that fails is no signal: the wait is bounded all the same.
    switch (endingSignalPending(before)) {
      case Answer::kYes:
        return Lock::kSignalled;
      case Answer::kNo:
      case Answer::kCantTell:
        break;
    }
    if (tries >= wait.tries())
      return Lock::kBusy;
    nanosleep(&pause, nullptr);
  }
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

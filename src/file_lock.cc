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
  struct stat st;
  if (file->own && (fstat(file->fd, &st) != 0 || !asMade(*file, st)))
    file->own = false;
}

}  // namespace

Names stillNames(const char* path, const InPlaceFile& file) {
  struct stat named;
  if (stat(path, &named) != 0)
    return errno == ENOENT || errno == ENOTDIR ? Names::kChanged
                                               : Names::kFailed;
  bool same = named.st_dev == file.dev && named.st_ino == file.ino;
  return same ? Names::kSame : Names::kChanged;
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
    // Ctrl-C while waiting ends the run at once, with nothing touched.
    if (endingSignalPending(before))
      return Lock::kSignalled;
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
      case Names::kSame:
        disownIfWritten(file);
        return Lock::kHeld;
      case Names::kFailed:
        return Lock::kFailed;
      case Names::kChanged:
        break;
    }
    // Removed while the lock still keeps other runs out.
    if (file->own)
      removeCreated(*file);
    if (tries == kOpenTries)
      return Lock::kChanging;
    close(file->fd);
    if (!openInPlace(path, file))
      return Lock::kOpenFailed;
  }
}

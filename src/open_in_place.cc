#include "open_in_place.h"

#include <fcntl.h>
#include <linux/stat.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "file_calls.h"
#include "interrupted.h"

namespace {

constexpr int kOpenFlags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

// What an ordinary create gives, less the umask.
constexpr mode_t kNewFileMode = 0666;

// As many links as the kernel itself follows in one path.
constexpr int kMaxLinks = 40;

int openRetrying(const char* path, int flags) {
  return retryInterrupted([&] { return open(path, flags, kNewFileMode); });
}

// Copies |path| to |name|, cut to fit with its NUL.
void copyName(char (&name)[PATH_MAX], const char* path) {
  size_t length = strnlen(path, sizeof name - 1);
  memcpy(name, path, length);
  name[length] = '\0';
}

// Replaces |name|, a symbolic link, by |target|, what it holds: a
// relative target is taken from the link's own directory.
bool followLink(char (&name)[PATH_MAX], const char* target) {
  size_t keep = 0;
  if (target[0] != '/') {
    const char* slash = strrchr(name, '/');
    keep = slash != nullptr ? static_cast<size_t>(slash - name) + 1 : 0;
  }
  size_t length = strlen(target);
  if (keep + length >= sizeof name) {
    errno = ENAMETOOLONG;
    return false;
  }
  memcpy(name + keep, target, length + 1);
  return true;
}

// Makes the missing file at |path|. Where a symbolic link stands there,
// the file it names is made, link after link, so that the run knows what
// it made and can take it away again.
int createInPlace(const char* path, InPlaceFile* file) {
  copyName(file->name, path);
  for (int links = 0; links <= kMaxLinks; ++links) {
    int fd = openRetrying(file->name, kOpenFlags | O_CREAT | O_EXCL);
    if (fd >= 0) {
      file->created = true;
      file->own = true;
      return fd;
    }
    if (errno != EEXIST)
      return -1;
    char target[PATH_MAX];
    ssize_t length = readlink(file->name, target, sizeof target);
    // Not a link: another program made the file meanwhile.
    if (length < 0 && errno == EINVAL)
      return openRetrying(file->name, kOpenFlags);
    if (length < 0)
      return -1;
    if (static_cast<size_t>(length) == sizeof target) {
      errno = ENAMETOOLONG;
      return -1;
    }
    target[length] = '\0';
    if (!followLink(file->name, target))
      return -1;
  }
  errno = ELOOP;
  return -1;
}

// Puts the directory part of |name| in |directory|: "." when it has none.
void directoryOf(const char* name, char (&directory)[PATH_MAX]) {
  copyName(directory, name);
  char* slash = strrchr(directory, '/');
  if (slash == nullptr)
    copyName(directory, ".");
  else
    slash[slash == directory ? 1 : 0] = '\0';
}

// Moves the file's descriptor to the lowest free one above standard
// error. When that fails, the one it has stays open, so that a file this
// run made can still be taken away.
bool aboveStandardStreams(InPlaceFile* file) {
  if (file->fd > STDERR_FILENO)
    return true;
  int moved = fcntl(file->fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (moved < 0)
    return false;
  close(file->fd);
  file->fd = moved;
  return true;
}

// Once open, writes may wait as usual (a FIFO with a slow reader).
bool makeBlocking(int fd) {
  int status = fcntl(fd, F_GETFL);
  return status >= 0 && fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == 0;
}

bool sameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Takes in what the open found, the state as made included.
bool describe(InPlaceFile* file) {
  struct stat st;
  if (fstat(file->fd, &st) != 0)
    return false;
  file->dev = st.st_dev;
  file->ino = st.st_ino;
  file->regular = S_ISREG(st.st_mode);
  file->left = {true, st.st_size, st.st_mtim, st.st_ctim};
  // A file made a moment ago that is not empty was written by another
  // program already: it is that program's, and never taken away.
  if (st.st_size != 0)
    file->own = false;
  return true;
}

// Whether the name this run made still stands for |file|: no when it
// stands for nothing (errno ENOENT) or for another file (errno 0).
Answer nameStandsFor(const InPlaceFile& file) {
  struct stat st;
  if (lstat(file.name, &st) != 0) {
    if (errno == ENOTDIR)
      errno = ENOENT;
    return errno == ENOENT ? Answer::kNo : Answer::kCantTell;
  }
  errno = 0;
  return st.st_dev == file.dev && st.st_ino == file.ino ? Answer::kYes
                                                        : Answer::kNo;
}

// Whether this run holds the lock of |fd|, taken now without waiting if
// it did not yet: no when another program holds it.
Answer lockHeld(int fd) {
  if (retryInterrupted([&] { return flock(fd, LOCK_EX | LOCK_NB); }) == 0)
    return Answer::kYes;
  return errno == EWOULDBLOCK ? Answer::kNo : Answer::kCantTell;
}

// What became of the file whose name no longer stands for it: gone with
// it (removed, or replaced when |missing| is false), or still linked
// elsewhere (its directory moved away), which cannot be taken away by
// this name and is left where it is.
TakenAway goneOrMoved(const InPlaceFile& file, bool missing) {
  struct stat st;
  if (fstat(file.fd, &st) != 0 || st.st_nlink != 0)
    return TakenAway::kCantTell;
  return missing ? TakenAway::kGone : TakenAway::kReplaced;
}

// Empties and removes the file, once every look has said that it may.
TakenAway emptyAndRemove(const InPlaceFile& file) {
  // Emptied first, so that a name that cannot be removed holds nothing
  // of this run's: no line cut in two, no newlines of its padding.
  if (file.left.size != 0 && !truncateTo(file.fd, 0))
    return TakenAway::kCantTell;
  if (unlink(file.name) != 0)
    return TakenAway::kEmptied;
  return TakenAway::kRemoved;
}

}  // namespace

OpenResult openInPlace(const char* path, InPlaceFile* file) {
  *file = InPlaceFile{};
  file->fd = openRetrying(path, kOpenFlags);
  if (file->fd < 0 && errno == ENOENT)
    file->fd = createInPlace(path, file);
  if (file->fd < 0)
    return OpenResult::kFailed;
  // The state as made is taken first, so that a failure of a later step
  // can still tell the file this run made from another program's.
  if (describe(file) && aboveStandardStreams(file) && makeBlocking(file->fd))
    return OpenResult::kOpen;
  int reason = errno;
  TakenAway taken = file->own ? takeAwayMade(*file) : TakenAway::kGone;
  close(file->fd);
  *file = InPlaceFile{};
  errno = reason;
  switch (taken) {
    case TakenAway::kRemoved:
    case TakenAway::kGone:
    case TakenAway::kReplaced:
      return OpenResult::kFailed;
    case TakenAway::kTheirs:
    case TakenAway::kEmptied:
    case TakenAway::kCantTell:
      break;
  }
  return OpenResult::kMadeLeft;
}

void noteLeft(int fd, AsLeft* left) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    left->known = false;
    return;
  }
  *left = {true, st.st_size, st.st_mtim, st.st_ctim};
}

Answer stillAsLeft(int fd, const AsLeft& left) {
  struct stat st;
  if (!left.known || fstat(fd, &st) != 0)
    return Answer::kCantTell;
  bool same = st.st_size == left.size && sameTime(st.st_mtim, left.mtime) &&
              sameTime(st.st_ctim, left.ctime);
  return same ? Answer::kYes : Answer::kNo;
}

TakenAway takeAwayMade(const InPlaceFile& file) {
  // The lock first, then every look, and only then the first change.
  switch (lockHeld(file.fd)) {
    case Answer::kYes:
      break;
    case Answer::kNo:
      return TakenAway::kTheirs;
    case Answer::kCantTell:
      return TakenAway::kCantTell;
  }
  // A file whose state as made was never seen cannot be told from
  // another program's.
  if (!file.left.known)
    return TakenAway::kCantTell;
  switch (nameStandsFor(file)) {
    case Answer::kYes:
      break;
    case Answer::kNo:
      return goneOrMoved(file, errno == ENOENT);
    case Answer::kCantTell:
      return TakenAway::kCantTell;
  }
  switch (stillAsLeft(file.fd, file.left)) {
    case Answer::kYes:
      return emptyAndRemove(file);
    case Answer::kNo:
      return TakenAway::kTheirs;
    case Answer::kCantTell:
      break;
  }
  return TakenAway::kCantTell;
}

namespace {

// Whether the file |st|, found at |name|, could be opened for writing
// now, by the rules the open meets: its kind, its mode, its mount and its
// attributes. A FIFO is opened only while it has a reader, which cannot
// be told without opening it, and is left to the open.
int openableNow(const char* name, const struct stat& st) {
  if (S_ISDIR(st.st_mode))
    return EISDIR;
  if (S_ISSOCK(st.st_mode))
    return ENXIO;
  if (faccessat(AT_FDCWD, name, W_OK, AT_EACCESS) != 0)
    return errno;
  // An append-only file can only grow: the open without O_APPEND is
  // refused, whoever asks. (An immutable one fails the check above.)
  struct statx sx = {};
  if (syscall(SYS_statx, AT_FDCWD, name, 0, 0, &sx) == 0 &&
      (sx.stx_attributes_mask & STATX_ATTR_APPEND) != 0 &&
      (sx.stx_attributes & STATX_ATTR_APPEND) != 0)
    return EPERM;
  return 0;
}

}  // namespace

int writableNow(const char* path) {
  // Links are followed as the open follows them: by the kernel while the
  // file exists, and one by one, as the create does, while it is missing.
  char name[PATH_MAX];
  copyName(name, path);
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat st;
    if (stat(name, &st) == 0)
      return openableNow(name, st);
    if (errno != ENOENT)
      return errno;
    if (lstat(name, &st) != 0 || !S_ISLNK(st.st_mode)) {
      // A missing file is made in its directory: the link's target's.
      char directory[PATH_MAX];
      directoryOf(name, directory);
      return faccessat(AT_FDCWD, directory, W_OK | X_OK, AT_EACCESS) == 0
                 ? 0
                 : errno;
    }
    char target[PATH_MAX];
    ssize_t length = readlink(name, target, sizeof target);
    if (length < 0)
      return errno;
    if (static_cast<size_t>(length) == sizeof target)
      return ENAMETOOLONG;
    target[length] = '\0';
    if (!followLink(name, target))
      return errno;
  }
  return ELOOP;
}

Answer syncCreatedName(const InPlaceFile& file) {
  char directory[PATH_MAX];
  directoryOf(file.name, directory);
  int fd = openRetrying(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return Answer::kCantTell;
  int status = retryInterrupted([&] { return fsync(fd); });
  int reason = errno;
  close(fd);
  errno = reason;
  if (status == 0)
    return Answer::kYes;
  // Some file systems cannot sync a directory at all.
  return reason == EINVAL || reason == ENOTSUP ? Answer::kCantTell
                                               : Answer::kNo;
}

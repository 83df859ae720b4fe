#include "open_in_place.h"

#include <fcntl.h>
#include <linux/stat.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

// Moves |fd| to the lowest free descriptor above standard error.
int aboveStandardStreams(int fd) {
  if (fd > STDERR_FILENO)
    return fd;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  int reason = errno;
  close(fd);
  errno = reason;
  return moved;
}

// Once open, writes may wait as usual (a FIFO with a slow reader).
bool makeBlocking(int fd) {
  int status = fcntl(fd, F_GETFL);
  return status >= 0 && fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == 0;
}

}  // namespace

bool openInPlace(const char* path, InPlaceFile* file) {
  *file = InPlaceFile{};
  int fd = openRetrying(path, kOpenFlags);
  if (fd < 0 && errno == ENOENT)
    fd = createInPlace(path, file);
  if (fd >= 0)
    fd = aboveStandardStreams(fd);
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) == 0 && makeBlocking(fd)) {
    file->fd = fd;
    file->dev = st.st_dev;
    file->ino = st.st_ino;
    file->regular = S_ISREG(st.st_mode);
    noteMade(file, st);
    return true;
  }
  // A file made and then lost with its descriptor is taken away again.
  int reason = errno;
  if (fd >= 0)
    close(fd);
  if (file->created)
    unlink(file->name);
  file->created = false;
  file->own = false;
  errno = reason;
  return false;
}

bool asMade(const InPlaceFile& file, const struct stat& st) {
  return st.st_dev == file.dev && st.st_ino == file.ino && st.st_size == 0 &&
         st.st_mtim.tv_sec == file.mtime.tv_sec &&
         st.st_mtim.tv_nsec == file.mtime.tv_nsec &&
         st.st_ctim.tv_sec == file.ctime.tv_sec &&
         st.st_ctim.tv_nsec == file.ctime.tv_nsec;
}

void noteMade(InPlaceFile* file, const struct stat& st) {
  file->mtime = st.st_mtim;
  file->ctime = st.st_ctim;
}

bool removeCreated(const InPlaceFile& file) {
  struct stat st;
  if (lstat(file.name, &st) != 0)
    return errno == ENOENT;
  // Something else has taken the name meanwhile: it is not ours to remove.
  if (st.st_dev != file.dev || st.st_ino != file.ino)
    return true;
  // Another program wrote into it: it holds what that program wrote.
  if (!asMade(file, st))
    return false;
  return unlink(file.name) == 0;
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

bool syncCreatedName(const InPlaceFile& file) {
  char directory[PATH_MAX];
  directoryOf(file.name, directory);
  int fd = openRetrying(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A directory that can be searched but not read, or no descriptor to
  // spare: the sync cannot be asked for, and the file, already whole and
  // synced, is not lost for that. Only a sync that fails is a failure.
  if (fd < 0)
    return true;
  int status = retryInterrupted([&] { return fsync(fd); });
  // Some file systems cannot sync a directory at all; they have nothing
  // that a sync would save.
  bool synced = status == 0 || errno == EINVAL || errno == ENOTSUP;
  int reason = errno;
  close(fd);
  errno = reason;
  return synced;
}

#include "rcfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "exit_status.h"
#include "report.h"

namespace {

// How filling the file went: |reason| is 0 or the errno of the first
// failure, and |damaged| says whether the old contents may be gone.
struct Outcome {
  int reason;
  bool damaged;
};

// Opens |path| for writing without emptying it and without ever waiting:
// a FIFO with no reader is refused (ENXIO) rather than hanging the tool.
// Sets |created| when this call made the file. Returns -1 with errno set
// on failure.
int openInPlace(const char* path, bool* created) {
  // What an ordinary create gives, less the umask.
  constexpr mode_t kNewFileMode = 0666;
  const int flags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  *created = false;
  int fd = open(path, flags);
  if (fd < 0 && errno == ENOENT) {
    fd = open(path, flags | O_CREAT | O_EXCL, kNewFileMode);
    if (fd >= 0)
      *created = true;
    else if (errno == EEXIST)
      // A symbolic link to a missing file: create what it names.
      fd = open(path, flags | O_CREAT, kNewFileMode);
  }
  if (fd < 0)
    return -1;
  // Once open, writes may wait as usual (a FIFO with a slow reader).
  int status = fcntl(fd, F_GETFL);
  if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) < 0) {
    int reason = errno;
    close(fd);
    if (*created)
      unlink(path);
    errno = reason;
    return -1;
  }
  return fd;
}

// Writes all |size| bytes of |data| to |fd|, however the writes split.
bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      if (n == 0)
        errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Makes room for |size| bytes before a byte of the old file is touched,
// so that a full disk leaves it as it was. Returns false with errno set
// when the room cannot be had; a file system that cannot reserve is
// written as before, in place.
bool reserve(int fd, size_t size) {
  int status;
  do
    status = fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
  while (status != 0 && errno == EINTR);
  return status == 0 || errno == EOPNOTSUPP || errno == ENOSYS;
}

// Syncs |fd|. A device or FIFO that cannot be synced by its nature has
// nothing to lose; for a regular file every failure counts.
bool syncFile(int fd, bool regular) {
  if (fsync(fd) == 0)
    return true;
  return !regular && (errno == EINVAL || errno == EROFS || errno == ENOTSUP);
}

// Replaces the contents of |fd| with the lines: room first, then the
// lines over the old bytes, then the file cut to its new length and
// synced.
Outcome fill(int fd, const char (*lines)[kKeygrabLineSize], int count) {
  struct stat st;
  if (fstat(fd, &st) != 0)
    return {errno, false};
  bool regular = S_ISREG(st.st_mode);
  size_t total = 0;
  for (int i = 0; i < count; ++i)
    total += strlen(lines[i]);
  if (regular && !reserve(fd, total))
    return {errno, false};
  for (int i = 0; i < count; ++i) {
    if (!writeAll(fd, lines[i], strlen(lines[i])))
      return {errno, true};
  }
  if (regular && ftruncate(fd, static_cast<off_t>(total)) != 0)
    return {errno, true};
  if (!syncFile(fd, regular))
    return {errno, true};
  return {0, false};
}

}  // namespace

void formatKeygrabLine(char (&slot)[kKeygrabLineSize], const char* key,
                       const char* modifier, const char* action) {
  // The words are arguments, never the format: a 100% stays 100%.
  snprintf(slot, sizeof slot, kKeygrabFormat, key, modifier, action);
}

int writeRcfile(const char* path, const char (*lines)[kKeygrabLineSize],
                int count, FILE* out, FILE* err) {
  // The file is rewritten in place: an existing file keeps its owner and
  // mode, a symbolic link is followed, a new file gets 0666 less the
  // umask.
  bool created = false;
  int fd = openInPlace(path, &created);
  if (fd < 0) {
    reportError(err,
                "Can't open menufile (%s) for writing. Can't really do a "
                "whole lot here, gorbley.",
                path);
    return kResultFailed;
  }
  fprintf(out, "opened file ->%s<- for writing successfully.\n", path);

  Outcome outcome = fill(fd, lines, count);
  if (close(fd) != 0 && outcome.reason == 0)
    outcome = {errno, true};
  if (outcome.reason == 0)
    return kResultWritten;
  // A file that this run made and could not fill is not left behind; if
  // it cannot be removed, it is not as it was (there was none).
  if (created)
    outcome.damaged = unlink(path) != 0;
  if (outcome.damaged)
    reportError(
        err, "I couldn't write all of %s (%s); it may be cut short now, sorry.",
        path, strerror(outcome.reason));
  else
    reportError(err, "I couldn't write %s (%s); I left it as it was, sorry.",
                path, strerror(outcome.reason));
  return kResultFailed;
}

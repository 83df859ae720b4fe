#include "blocking_streams.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace {

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void reopenBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_NONBLOCK) == 0)
    return;
  // A regular file or a disk never makes a write wait. Only what a
  // second open gives back is opened again: a pipe or FIFO, or a
  // terminal. A pseudo-terminal's master side, opened again, is a new
  // pair that no one reads; so is another device that makes one at
  // each open; and a socket cannot be opened at all.
  struct stat was;
  int pty = 0;
  if (fstat(fd, &was) != 0 ||
      !(S_ISFIFO(was.st_mode) || (S_ISCHR(was.st_mode) && isatty(fd) != 0 &&
                                  ioctl(fd, TIOCGPTN, &pty) != 0)))
    return;
  char name[sizeof "/proc/self/fd/" + 3 * sizeof fd];
  snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
  // Opened non-blocking all the same: a FIFO whose reader has gone fails
  // the open rather than waits for another; and never as the tool's
  // controlling terminal.
  int again = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (again < 0)
    return;
  struct stat now;
  int mode = fcntl(again, F_GETFL);
  if (fstat(again, &now) == 0 && sameFile(was, now) && mode >= 0 &&
      fcntl(again, F_SETFL, mode & ~O_NONBLOCK) == 0)
    dup2(again, fd);
  close(again);
}

}  // namespace

void blockingStandardStreams() {
  reopenBlocking(STDOUT_FILENO);
  reopenBlocking(STDERR_FILENO);
}

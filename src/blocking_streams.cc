#include "blocking_streams.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "answer.h"

namespace {

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the terminal on |fd| is a pseudo-terminal's master side, by the
// one request that only a master answers: yes; no, the device does not
// know it; or can't tell, the request failing otherwise.
Answer ptyMaster(int fd) {
  int number = 0;
  if (ioctl(fd, TIOCGPTN, &number) == 0)
    return Answer::kYes;
  return errno == ENOTTY || errno == EINVAL ? Answer::kNo : Answer::kCantTell;
}

// Whether the stream |was| on |fd| gives itself back when opened again:
// a pipe or FIFO, or a terminal that is not a pseudo-terminal's master.
bool opensAgain(int fd, const struct stat& was) {
  if (S_ISFIFO(was.st_mode))
    return true;
  if (!S_ISCHR(was.st_mode) || isatty(fd) == 0)
    return false;
  switch (ptyMaster(fd)) {
    case Answer::kNo:
      return true;
    case Answer::kYes:
    // One that may be a master is kept: opened again, it would be a new
    // pair, and what the tool wrote there would be lost.
    case Answer::kCantTell:
      break;
  }
  return false;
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
  if (fstat(fd, &was) != 0 || !opensAgain(fd, was))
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

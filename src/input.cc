#include "input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "interrupted.h"

namespace {

ssize_t readCall(void* /*context*/, int fd, char* buf, size_t size) {
  return read(fd, buf, size);
}

// Waits until |fd| can be read again after a read that would block.
// Returns false, with errno set, if it cannot wait. An input with no
// descriptor is simply asked again.
bool waitForInput(int fd) {
  if (fd < 0)
    return true;
  struct pollfd ready = {fd, POLLIN, 0};
  return retryInterrupted([&] { return poll(&ready, 1, -1); }) >= 0;
}

// One read into the empty buffer. Returns the count, 0 at the end, or -1
// with errno set; a read that would block or was interrupted is never
// the answer unless |wait| is false (then it is 0: nothing came).
ssize_t fill(Input* in, bool wait) {
  in->pos = 0;
  in->end = 0;
  for (;;) {
    ssize_t n = retryInterrupted([&] {
      errno = 0;
      return in->read(in->context, in->fd, in->buf, sizeof in->buf);
    });
    if (n > 0) {
      // A read function that claims more than it was given is believed
      // only up to the buffer's end.
      in->end = static_cast<size_t>(n) < sizeof in->buf ? static_cast<size_t>(n)
                                                        : sizeof in->buf;
      return n;
    }
    if (n == 0) {
      in->ended = true;
      return 0;
    }
    int reason = errno;
    if (reason == EAGAIN || reason == EWOULDBLOCK) {
      if (!wait)
        return 0;
      if (waitForInput(in->fd))
        continue;
      return -1;
    }
    // A read that failed without a reason must still not look like the
    // end of input.
    errno = reason != 0 ? reason : EIO;
    return -1;
  }
}

}  // namespace

void initInput(Input* in, int fd) {
  initInputWith(in, fd, readCall, nullptr);
}

void initInputWith(Input* in, int fd, ReadCall read, void* context) {
  in->fd = fd;
  in->read = read;
  in->context = context;
  in->pos = 0;
  in->end = 0;
  in->ended = false;
}

int inputByte(Input* in) {
  if (in->pos == in->end) {
    if (in->ended)
      return kInputEnd;
    ssize_t n = fill(in, true);
    if (n == 0)
      return kInputEnd;
    if (n < 0)
      return kInputError;
  }
  return static_cast<unsigned char>(in->buf[in->pos++]);
}

void unreadByte(Input* in) {
  if (in->pos > 0)
    --in->pos;
}

int waitingByte(Input* in) {
  if (in->pos < in->end)
    return static_cast<unsigned char>(in->buf[in->pos++]);
  if (in->ended || in->fd < 0)
    return kInputEnd;
  struct pollfd ready = {in->fd, POLLIN, 0};
  if (poll(&ready, 1, 0) != 1 || (ready.revents & POLLIN) == 0)
    return kInputEnd;
  // The end of input, or a read that fails now: nothing more is waiting.
  if (fill(in, false) <= 0)
    return kInputEnd;
  return static_cast<unsigned char>(in->buf[in->pos++]);
}

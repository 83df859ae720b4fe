#include "typed_ahead.h"

#include "interrupted.h"

namespace {

// tcsetattr that waits out an interruption. It succeeds when any one of
// the changes was made, so only reading the settings back tells whether
// all were.
bool setTerminal(int fd, const struct termios& want) {
  if (retryInterrupted([&] { return tcsetattr(fd, TCSANOW, &want); }) != 0)
    return false;
  struct termios now;
  return tcgetattr(fd, &now) == 0 && now.c_lflag == want.c_lflag &&
         now.c_cc[VMIN] == want.c_cc[VMIN] &&
         now.c_cc[VTIME] == want.c_cc[VTIME];
}

}  // namespace

void openTypedAhead(int fd, TypedAhead* typed) {
  typed->fd = fd;
  typed->terminal = tcgetattr(fd, &typed->saved) == 0;
  typed->changed = false;
  if (!typed->terminal || !holdSignals(&typed->blocked))
    return;
  struct termios raw = typed->saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  // Marked changed before the call: a call that fails may still have
  // made part of the change.
  typed->changed = true;
  if (!setTerminal(fd, raw)) {
    setTerminal(fd, typed->saved);
    typed->changed = false;
    releaseSignals(typed->blocked);
  }
}

void closeTypedAhead(TypedAhead* typed) {
  if (!typed->terminal)
    return;
  // Whatever is left, read or not, whole lines or not, goes: the shell
  // must not run it.
  tcflush(typed->fd, TCIFLUSH);
  if (!typed->changed)
    return;
  setTerminal(typed->fd, typed->saved);
  typed->changed = false;
  releaseSignals(typed->blocked);
}

#include "typed_ahead.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "interrupted.h"

namespace {

// Whether |fd| is a terminal, with its settings in |settings| when it is.
Answer isTerminal(int fd, struct termios* settings) {
  if (tcgetattr(fd, settings) == 0)
    return Answer::kYes;
  return errno == ENOTTY ? Answer::kNo : Answer::kCantTell;
}

// Whether this run is in the foreground process group of the terminal on
// |fd|. A terminal that is not the run's controlling terminal is no more
// its own than one where another job is in the foreground.
Answer inForeground(int fd) {
  pid_t group = tcgetpgrp(fd);
  if (group >= 0)
    return group == getpgrp() ? Answer::kYes : Answer::kNo;
  return errno == ENOTTY ? Answer::kNo : Answer::kCantTell;
}

// The signals by which the terminal stops a job in its background that
// reads it or changes it. Held, the kernel would let the call through.
constexpr SignalMask kJobControl =
    (SignalMask{1} << (SIGTTIN - 1)) | (SignalMask{1} << (SIGTTOU - 1));

// Makes |call| on the terminal on |fd| only while the run is in its
// foreground, with the job-control signals let through meanwhile, so
// that a run put in the background between the look and the call is
// stopped by the kernel, as any job is, rather than allowed. Returns
// false, without the call, when the terminal is not the run's now or
// that cannot be told.
template <typename Call>
bool whileOurs(int fd, Call call) {
  switch (inForeground(fd)) {
    case Answer::kYes:
      break;
    case Answer::kNo:
    case Answer::kCantTell:
      return false;
  }
  SignalMask mask = 0;
  bool let = syscall(SYS_rt_sigprocmask, SIG_UNBLOCK, &kJobControl, &mask,
                     sizeof mask) == 0;
  call();
  if (let)
    syscall(SYS_rt_sigprocmask, SIG_SETMASK, &mask, nullptr, sizeof mask);
  return true;
}

// Sets the terminal's settings, waiting out an interruption: kYes when
// they are |want| now, kNo when they are not, kCantTell when they cannot
// be read back. tcsetattr succeeds when any one of the changes was made,
// and one that fails may still have made some, so only reading the
// settings back tells.
Answer setTerminal(int fd, const struct termios& want) {
  int set = -1;
  if (!whileOurs(fd, [&] {
        set = retryInterrupted([&] { return tcsetattr(fd, TCSANOW, &want); });
      }))
    return Answer::kNo;
  struct termios now;
  if (tcgetattr(fd, &now) != 0)
    return Answer::kCantTell;
  bool same = now.c_lflag == want.c_lflag &&
              now.c_cc[VMIN] == want.c_cc[VMIN] &&
              now.c_cc[VTIME] == want.c_cc[VTIME];
  return set == 0 && same ? Answer::kYes : Answer::kNo;
}

// |in|'s read while the terminal is looked at: only while the run is in
// its foreground; else nothing is waiting, as for a read that would block.
ssize_t readWhileOurs(void* context, int fd, char* buf, size_t size) {
  const auto* typed = static_cast<const TypedAhead*>(context);
  ssize_t n = -1;
  if (!typed->ours ||
      !whileOurs(fd, [&] { n = typed->read(typed->context, fd, buf, size); })) {
    errno = EAGAIN;
    return -1;
  }
  return n;
}

// The terminal's end-of-input character, or -1 with line editing off.
int endOfInputByte(const struct termios& settings) {
  if ((settings.c_lflag & ICANON) == 0)
    return -1;
  return settings.c_cc[VEOF];
}

// Gives back the signal mask, once.
void releaseHeld(TypedAhead* typed) {
  if (typed->held)
    releaseSignals(typed->blocked);
  typed->held = false;
}

}  // namespace

void openTypedAhead(Input* in, TypedAhead* typed) {
  typed->in = in;
  typed->read = in->read;
  typed->context = in->context;
  typed->terminal = false;
  typed->ours = false;
  typed->changed = false;
  typed->endOfInput = -1;
  // Signals are held from before the first look, so that one that comes
  // meanwhile acts only once what the terminal holds is thrown away.
  typed->held = holdSignals(&typed->blocked);
  // Settings that cannot be read cannot be given back: they are left.
  bool mayChange = typed->held;
  switch (isTerminal(in->fd, &typed->saved)) {
    case Answer::kNo:
      // A pipe or a file: what is waiting is looked at, and stays.
      releaseHeld(typed);
      return;
    case Answer::kCantTell:
      mayChange = false;
      break;
    case Answer::kYes:
      break;
  }
  typed->terminal = true;
  in->read = readWhileOurs;
  in->context = typed;
  switch (inForeground(in->fd)) {
    case Answer::kYes:
      typed->ours = true;
      break;
    case Answer::kNo:
    case Answer::kCantTell:
      releaseHeld(typed);
      return;
  }
  // Without a hold that a signal cannot end meanwhile, or without the
  // settings to give back, it is looked at as it is, only whole lines
  // seen, and thrown away all the same.
  if (!mayChange)
    return;
  struct termios raw = typed->saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  // Marked changed before the call: a call that fails may still have
  // made part of the change.
  typed->changed = true;
  switch (setTerminal(in->fd, raw)) {
    case Answer::kYes:
      typed->endOfInput = endOfInputByte(typed->saved);
      return;
    case Answer::kNo:
    case Answer::kCantTell:
      break;
  }
  switch (setTerminal(in->fd, typed->saved)) {
    case Answer::kYes:
      typed->changed = false;
      break;
    case Answer::kNo:
    case Answer::kCantTell:
      // Still changed, or unknown: tried again at the close, under the
      // hold, which a signal must not end first.
      break;
  }
}

bool isEndOfInput(const TypedAhead& typed, int byte) {
  // Typed after line editing was turned off, the character itself comes;
  // typed before, the kernel's mark for it, a NUL.
  return typed.endOfInput >= 0 && (byte == typed.endOfInput || byte == 0);
}

Answer quietFor(const TypedAhead& typed, int milliseconds) {
  if (!typed.ours)
    return Answer::kCantTell;
  struct pollfd ready = {typed.in->fd, POLLIN, 0};
  int looked = retryInterrupted([&] { return poll(&ready, 1, milliseconds); });
  if (looked == 0)
    return Answer::kYes;
  if (looked < 0 || (ready.revents & POLLIN) == 0)
    return Answer::kCantTell;
  return Answer::kNo;
}

void closeTypedAhead(TypedAhead* typed, void (*last)(void* context),
                     void* context) {
  Input* in = typed->in;
  in->read = typed->read;
  in->context = typed->context;
  if (!typed->ours) {
    if (last != nullptr)
      last(context);
    releaseHeld(typed);
    return;
  }
  // Whatever is left, read or not, whole lines or not, goes: the shell
  // must not run it.
  whileOurs(in->fd, [&] { tcflush(in->fd, TCIFLUSH); });
  // A give-back that fails is made again, a few times: a later look
  // would take the changed settings for the user's own.
  constexpr int kGiveBackTries = 3;
  for (int tries = 0; typed->changed && tries < kGiveBackTries; ++tries) {
    switch (setTerminal(in->fd, typed->saved)) {
      case Answer::kYes:
        typed->changed = false;
        break;
      case Answer::kNo:
      case Answer::kCantTell:
        // Not given back, or not known to be; a terminal that another
        // job has now is that job's.
        break;
    }
  }
  typed->changed = false;
  if (last != nullptr) {
    last(context);
    whileOurs(in->fd, [&] { tcflush(in->fd, TCIFLUSH); });
  }
  releaseHeld(typed);
}

#include "rcfile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <iterator>

#include "dialogue.h"
#include "exit_status.h"
#include "open_in_place.h"
#include "report.h"

namespace {

// What the file holds when the run is over.
enum class Left {
  kNew,      // all the new lines
  kOld,      // the old file byte for byte; no file, where there was none
  kLines,    // the first |lines| new lines and nothing else
  kDamaged,  // anything: a failure that could not be undone
};

// What went wrong, for the message.
enum class Failure {
  kFile,
  kOpen,    // the file could not be opened
  kOutput,  // standard output failed before the file changed
  kBusy,    // another program holds the lock
  kSignal,  // an ending signal came before the file changed
};

struct Outcome {
  int reason;  // errno of the first failure, 0 when all went well
  Left left;
  int lines;  // with kLines
  Failure failure;
};

Outcome kept(int reason, Failure failure = Failure::kFile) {
  return {reason, Left::kOld, 0, failure};
}

Outcome damaged(int reason) {
  return {reason, Left::kDamaged, 0, Failure::kFile};
}

// The new contents in one buffer, so that they go in with one write.
struct Text {
  char bytes[kMaxKeygrabs * kKeygrabLineSize];
  size_t size;
  int lines;
};

void join(const char (*lines)[kKeygrabLineSize], int count, Text* text) {
  text->size = 0;
  text->lines = 0;
  for (; text->lines < count && text->lines < kMaxKeygrabs; ++text->lines) {
    size_t length = strnlen(lines[text->lines], kKeygrabLineSize - 1);
    memcpy(text->bytes + text->size, lines[text->lines], length);
    text->size += length;
  }
}

// The signals that end a tool from outside: the terminal closing, Ctrl-C,
// Ctrl-\, kill, and a reader that went away.
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE};

sigset_t endingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kEndingSignals)
    sigaddset(&set, sig);
  return set;
}

// Whether one of them came while they were held. One that the tool's
// parent set to be ignored never shows here.
bool endingSignalPending() {
  sigset_t pending;
  if (sigpending(&pending) != 0)
    return false;
  return std::any_of(
      std::begin(kEndingSignals), std::end(kEndingSignals),
      [&pending](int sig) { return sigismember(&pending, sig) == 1; });
}

// How long a run waits for another one that is writing the file: tries
// 20 ms apart, five seconds in all. Whoever holds the lock longer is not
// a run of this tool, and the file is left to it.
constexpr int kLockTries = 250;
constexpr long kLockPauseNanoseconds = 20'000'000L;

enum class Lock { kHeld, kBusy, kFailed, kSignalled };

Lock lockFile(int fd) {
  const struct timespec pause = {0, kLockPauseNanoseconds};
  for (int tries = 1;; ++tries) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
      return Lock::kHeld;
    if (errno == EINTR)
      continue;
    if (errno != EWOULDBLOCK)
      return Lock::kFailed;
    // Ctrl-C while waiting ends the run at once, with nothing touched.
    if (endingSignalPending())
      return Lock::kSignalled;
    if (tries == kLockTries)
      return Lock::kBusy;
    nanosleep(&pause, nullptr);
  }
}

// Writes |size| bytes of |data| at offset |at|, or at the file's own
// offset when |at| is negative, however the writes split. Returns how
// many went in; when fewer than |size|, errno says why.
size_t writeAll(int fd, const char* data, size_t size, off_t at) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = at < 0 ? write(fd, data + done, size - done)
                       : pwrite(fd, data + done, size - done,
                                at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      if (n == 0)
        errno = EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
  return done;
}

bool truncateTo(int fd, size_t size) {
  int status;
  do
    status = ftruncate(fd, static_cast<off_t>(size));
  while (status != 0 && errno == EINTR);
  return status == 0;
}

// Syncs |fd|. A device or FIFO that cannot be synced by its nature has
// nothing to lose; for a regular file every failure counts.
bool syncFile(int fd, bool regular) {
  int status;
  do
    status = fsync(fd);
  while (status != 0 && errno == EINTR);
  if (status == 0)
    return true;
  return !regular && (errno == EINVAL || errno == EROFS || errno == ENOTSUP);
}

// Makes room for |size| bytes without changing a byte of the file.
// Returns 0 or the errno; EOPNOTSUPP or ENOSYS where the file system
// cannot reserve (ext2, some network and FUSE file systems).
int reserve(int fd, size_t size) {
  int status;
  do
    status = fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
  while (status != 0 && errno == EINTR);
  return status == 0 ? 0 : errno;
}

bool cannotReserve(int reason) {
  return reason == EOPNOTSUPP || reason == ENOSYS;
}

// Cuts the file back to its old length, which gives back what was
// reserved or added beyond it: the old bytes are as they were.
Outcome giveBack(int fd, size_t old, int reason, bool added) {
  if (!truncateTo(fd, old) && added)
    return damaged(reason);
  return kept(reason);
}

// Where the last whole line in the first |size| bytes ends.
size_t lastLineEnd(const char* bytes, size_t size) {
  while (size > 0 && bytes[size - 1] != '\n')
    --size;
  return size;
}

int linesIn(const char* bytes, size_t size) {
  int lines = 0;
  for (size_t i = 0; i < size; ++i)
    lines += bytes[i] == '\n' ? 1 : 0;
  return lines;
}

// Replaces the contents of a regular file. First the room, while the old
// bytes are untouched: reserved, or where that cannot be done, the part
// beyond the old end written there. Then the new lines over the old ones
// in one write, the file cut to their length and synced. A failure in the
// first step leaves the old file; in the second, only whole new lines.
Outcome fillRegular(int fd, const Text& text, size_t old) {
  int reason = reserve(fd, text.size);
  bool added = false;
  if (cannotReserve(reason)) {
    reason = 0;
    if (text.size > old) {
      added = true;
      size_t beyond = text.size - old;
      if (writeAll(fd, text.bytes + old, beyond, static_cast<off_t>(old)) <
          beyond)
        reason = errno;
    }
  }
  if (reason != 0)
    return giveBack(fd, old, reason, added);
  // The last moment at which a signal can still leave the old file.
  if (endingSignalPending()) {
    Outcome outcome = giveBack(fd, old, EINTR, added);
    outcome.failure = Failure::kSignal;
    return outcome;
  }

  size_t done = writeAll(fd, text.bytes, text.size, -1);
  if (done < text.size) {
    reason = errno;
    if (done == 0)
      return giveBack(fd, old, reason, added);
    size_t whole = lastLineEnd(text.bytes, done);
    if (!truncateTo(fd, whole))
      return damaged(reason);
    return {reason, Left::kLines, linesIn(text.bytes, whole), Failure::kFile};
  }
  if (!truncateTo(fd, text.size) || !syncFile(fd, true))
    return damaged(errno);
  return {0, Left::kNew, text.lines, Failure::kFile};
}

// Writes to what is not a regular file (a device, a FIFO with a reader),
// which can be neither reserved nor cut.
Outcome fillOther(int fd, const Text& text) {
  if (endingSignalPending())
    return kept(EINTR, Failure::kSignal);
  size_t done = writeAll(fd, text.bytes, text.size, -1);
  if (done < text.size)
    return done == 0 ? kept(errno) : damaged(errno);
  if (!syncFile(fd, false))
    return damaged(errno);
  return {0, Left::kNew, text.lines, Failure::kFile};
}

// Everything between the open and the close: the success line shown, the
// lock taken, the contents replaced.
Outcome fill(int fd, const char* path, const Text& text, FILE* out) {
  fprintf(out, "opened file ->%s<- for writing successfully.\n", path);
  // A reader that went away must fail the run while the file is still
  // the old one, never after the new one is in place.
  if (!flushed(out))
    return kept(errno, Failure::kOutput);
  switch (lockFile(fd)) {
    case Lock::kHeld:
      break;
    case Lock::kBusy:
      return kept(EWOULDBLOCK, Failure::kBusy);
    case Lock::kFailed:
      return kept(errno);
    case Lock::kSignalled:
      return kept(EINTR, Failure::kSignal);
  }
  struct stat st;
  if (fstat(fd, &st) != 0)
    return kept(errno);
  if (!S_ISREG(st.st_mode))
    return fillOther(fd, text);
  return fillRegular(fd, text, static_cast<size_t>(st.st_size));
}

void report(FILE* err, const char* path, const Outcome& outcome, int count) {
  const char* why = strerror(outcome.reason);
  switch (outcome.left) {
    case Left::kNew:
      return;
    case Left::kDamaged:
      reportError(err,
                  "I couldn't write all of %s (%s); it may be damaged now, "
                  "sorry.",
                  path, why);
      return;
    case Left::kLines:
      if (outcome.lines == 0)
        reportError(err,
                    "I couldn't write all of %s (%s); it is empty now, sorry.",
                    path, why);
      else
        reportError(err,
                    "I couldn't write all of %s (%s); it holds the first %d "
                    "of your %d entries now, sorry.",
                    path, why, outcome.lines, count);
      return;
    case Left::kOld:
      break;
  }
  switch (outcome.failure) {
    case Failure::kOpen:
      reportError(err,
                  "Can't open menufile (%s) for writing. Can't really do a "
                  "whole lot here, gorbley.",
                  path);
      break;
    case Failure::kFile:
    case Failure::kSignal:
      reportError(err, "I couldn't write %s (%s); I left it as it was, sorry.",
                  path, why);
      break;
    case Failure::kOutput:
      reportError(err,
                  "I couldn't write to my standard output (%s); I left %s as "
                  "it was, sorry.",
                  why, path);
      break;
    case Failure::kBusy:
      reportError(err,
                  "%s is busy: another program holds its lock; I left it as "
                  "it was, sorry.",
                  path);
      break;
  }
}

// Opens the file, fills it and closes it.
Outcome writeHeld(const char* path, const Text& text, FILE* out) {
  InPlaceFile file;
  if (!openInPlace(path, &file))
    return kept(errno, Failure::kOpen);
  Outcome outcome = fill(file.fd, path, text, out);
  // Closing gives up the lock, so it comes only after the sync. A close
  // that a signal interrupted has closed all the same (Linux), and must
  // not be made again; the lines were synced before it.
  if (close(file.fd) != 0 && errno != EINTR && outcome.left == Left::kNew)
    outcome = damaged(errno);
  // A file that this run made is kept only whole, and with its name
  // synced; otherwise it is taken away, as there was none before.
  if (file.created && outcome.left == Left::kNew && !syncCreatedName(file))
    outcome = kept(errno);
  if (file.created && outcome.left != Left::kNew)
    outcome.left = removeCreated(file) ? Left::kOld : Left::kDamaged;
  return outcome;
}

}  // namespace

void formatKeygrabLine(char (&slot)[kKeygrabLineSize], const char* key,
                       const char* modifier, const char* action) {
  // The words are arguments, never the format: a 100% stays 100%.
  snprintf(slot, sizeof slot, kKeygrabFormat, key, modifier, action);
}

int writeRcfile(const char* path, const char (*lines)[kKeygrabLineSize],
                int count, FILE* out, FILE* err) {
  Text text;
  join(lines, count, &text);
  // From before the open until the file is closed and the outcome told,
  // the signals that would end the tool are held: one that comes
  // meanwhile takes effect afterwards, with the file whole. Before the
  // first old byte changes a held signal ends the run with the old file.
  sigset_t ending = endingSignals();
  sigset_t before;
  if (sigprocmask(SIG_BLOCK, &ending, &before) != 0) {
    reportError(err,
                "I couldn't hold off signals (%s); I left %s as it was, sorry.",
                strerror(errno), path);
    return kResultFailed;
  }
  Outcome outcome = writeHeld(path, text, out);
  // The outcome is told while the signals are still held, so that one
  // that came meanwhile cannot cut the message short. A run that stopped
  // for a signal with the old file in place says nothing: the signal ends
  // it as the mask is restored.
  bool stopped =
      outcome.failure == Failure::kSignal && outcome.left == Left::kOld;
  if (!stopped)
    report(err, path, outcome, text.lines);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (stopped)
    report(err, path, outcome, text.lines);
  return outcome.left == Left::kNew ? kResultWritten : kResultFailed;
}

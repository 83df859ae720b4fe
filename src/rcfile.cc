#include "rcfile.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "exit_status.h"
#include "file_calls.h"
#include "file_lock.h"
#include "held_signals.h"
#include "open_in_place.h"
#include "report.h"
#include "write_outcome.h"

namespace {

// The new contents: whole lines, which go in with one write.
struct Text {
  const char* bytes;
  size_t size;
  int lines;
};

// The signals held while the file changes: |before| is the mask to give
// back, |held| whether it still has to be.
struct Hold {
  SignalMask before;
  bool held;
};

// Gives the signals back, once.
void release(Hold* hold) {
  if (hold->held)
    releaseSignals(hold->before);
  hold->held = false;
}

// Whether the file may be |size| bytes long under the file-size limit
// (ulimit -f). A write past it would stop part-way.
// A limit that cannot be read is taken as one that refuses.
bool withinSizeLimit(size_t size) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0)
    return false;
  return limit.rlim_cur == RLIM_INFINITY || size <= limit.rlim_cur;
}

// Cuts the file back to its old length, which gives back what was
// reserved or added beyond it: the old bytes are as they were.
Outcome giveBack(int fd, size_t old, int reason, bool added) {
  if (!truncateTo(fd, old) && added)
    return damaged(reason);
  return kept(reason);
}

// Makes room for |size| bytes while no old byte changes: reserved, or
// where the file system cannot reserve, newlines written beyond the old
// end, which the overwrite then replaces. Returns 0 or the errno; |added|
// says whether the file grew.
int makeRoom(int fd, size_t size, size_t old, bool* added) {
  int reason = reserve(fd, size);
  if (!cannotReserve(reason))
    return reason;
  if (size <= old)
    return 0;
  *added = true;
  Pieces newlines;
  textThenNewlines(nullptr, 0, size - old, &newlines);
  return writeAll(fd, &newlines, static_cast<off_t>(old)) < newlines.size
             ? errno
             : 0;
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

// Replaces the contents of a regular file of |old| bytes so that between
// any two calls it holds whole lines only: old lines, new lines, empty
// lines. First the room, with the old bytes untouched. Then, in one
// write, the new lines over the old ones, followed by newlines up to the
// old length where the old file is longer; then the cut to the new
// length and the sync. A failure in the first step leaves the old file;
// in the second, only whole new lines. An old file too long for one
// write (megabytes) keeps its tail until the cut.
Outcome fillRegular(int fd, const Text& text, size_t old, SignalMask before) {
  if (!withinSizeLimit(text.size))
    return kept(EFBIG);
  size_t newlines = 0;
  if (old > text.size && old - text.size <= kMaxNewlinesInOneCall &&
      withinSizeLimit(old))
    newlines = old - text.size;
  bool added = false;
  int reason = makeRoom(fd, text.size, old, &added);
  if (reason != 0)
    return giveBack(fd, old, reason, added);
  // The last moment at which a signal can still leave the old file.
  if (endingSignalPending(before)) {
    Outcome outcome = giveBack(fd, old, EINTR, added);
    outcome.failure = Failure::kSignal;
    return outcome;
  }

  Pieces pieces;
  textThenNewlines(text.bytes, text.size, newlines, &pieces);
  size_t done = writeAll(fd, &pieces, -1);
  if (done < text.size) {
    reason = errno;
    if (done == 0)
      return giveBack(fd, old, reason, added);
    size_t whole = lastLineEnd(text.bytes, done);
    if (!truncateTo(fd, whole))
      return damaged(reason);
    return {reason, Left::kLines, linesIn(text.bytes, whole), Failure::kFile};
  }
  // Newlines that did not all go in are cut away with the rest.
  if (!truncateTo(fd, text.size) || !syncFile(fd, true))
    return damaged(errno);
  return written(text.lines);
}

// Writes to what is not a regular file (a device, a FIFO with a reader),
// which can be neither reserved nor cut, and has no old bytes to keep:
// signals act as usual, so that a reader that never reads cannot hold
// the tool past Ctrl-C.
Outcome fillOther(int fd, const Text& text, Hold* hold) {
  release(hold);
  Pieces pieces;
  textThenNewlines(text.bytes, text.size, 0, &pieces);
  size_t done = writeAll(fd, &pieces, -1);
  if (done < text.size)
    return done == 0 ? kept(errno) : damaged(errno);
  if (!syncFile(fd, false))
    return damaged(errno);
  return written(text.lines);
}

// Replaces the contents of the file open and locked on |fd|.
Outcome fill(int fd, const Text& text, Hold* hold) {
  struct stat st;
  if (fstat(fd, &st) != 0)
    return kept(errno);
  if (!S_ISREG(st.st_mode))
    return fillOther(fd, text, hold);
  return fillRegular(fd, text, static_cast<size_t>(st.st_size), hold->before);
}

// Opens the file, has the caller show that it is open, and takes the lock of
// the file that the path names. Returns true with |file| open and locked; false
// with |outcome| saying why, and |file| still open (fd >= 0) when the run
// must undo what the open did.
bool openLocked(const char* path, InPlaceFile* file, const OpenedNotice& opened,
                Hold* hold, Outcome* outcome) {
  if (!openInPlace(path, file)) {
    *outcome = kept(errno, Failure::kOpen);
    return false;
  }
  // Only a regular file's old bytes are worth holding signals for.
  if (!file->regular)
    release(hold);
  // A reader that went away must fail the run while the file is still
  // the old one, never after the new one is in place.
  if (!opened.show(opened.context)) {
    // A reader that left sends SIGPIPE, which at its default ends the
    // tool once given back: silently, as a broken pipe ends any program.
    *outcome =
        kept(errno, endingSignalPending(hold->before) ? Failure::kSignal
                                                      : Failure::kOutput);
    return false;
  }
  switch (lockNamedFile(path, file, hold->before)) {
    case Lock::kHeld:
      return true;
    case Lock::kBusy:
      *outcome = kept(EWOULDBLOCK, Failure::kBusy);
      break;
    case Lock::kFailed:
      *outcome = kept(errno);
      break;
    case Lock::kSignalled:
      *outcome = kept(EINTR, Failure::kSignal);
      break;
    case Lock::kChanging:
      *outcome = kept(0, Failure::kChanging);
      break;
    case Lock::kOpenFailed:
      *outcome = kept(errno, Failure::kOpen);
      break;
  }
  return false;
}

// Takes away the file that this run made and alone has written since
// (the lock keeps other runs out): emptied, and then removed only while
// it is the same empty file. Returns false when it is still there.
bool removeOwn(const InPlaceFile& file) {
  InPlaceFile now = file;
  struct stat st;
  if (truncateTo(file.fd, 0) && fstat(file.fd, &st) == 0)
    noteMade(&now, st);
  return removeCreated(now);
}

// Lets go of the file. One that this run made is kept only whole and
// with its name synced, and is otherwise taken away while the lock still
// keeps other runs out; the close gives up the lock.
Outcome letGo(const InPlaceFile& file, Outcome outcome) {
  if (file.created && outcome.left == Left::kNew && !syncCreatedName(file))
    outcome = kept(errno);
  if (file.created && outcome.left != Left::kNew)
    outcome.left = removeOwn(file) ? Left::kOld : Left::kDamaged;
  // A close that a signal interrupted has closed all the same (Linux),
  // and must not be made again; the lines were synced before it.
  if (close(file.fd) != 0 && errno != EINTR && outcome.left == Left::kNew) {
    outcome = damaged(errno);
    if (file.created && removeOwn(file))
      outcome.left = Left::kOld;
  }
  return outcome;
}

Outcome writeHeld(const char* path, const Text& text,
                  const OpenedNotice& opened, Hold* hold) {
  InPlaceFile file;
  Outcome outcome = {};
  if (openLocked(path, &file, opened, hold, &outcome))
    outcome = fill(file.fd, text, hold);
  if (file.fd < 0)
    return outcome;
  outcome = letGo(file, outcome);
  // The lock keeps out other runs, not a program that renames its own
  // file over the path without asking for it. Success means that the
  // path names the file that holds the lines, when the run ends; a stat
  // that fails cannot tell, and is no success either.
  if (outcome.left != Left::kNew)
    return outcome;
  switch (stillNames(path, file)) {
    case Names::kSame:
      break;
    case Names::kChanged:
      outcome.left = Left::kReplaced;
      break;
    case Names::kFailed:
      outcome = {errno, Left::kUnknown, outcome.lines, Failure::kFile};
      break;
  }
  return outcome;
}

}  // namespace

int rcfileWritableNow(const char* path) {
  return writableNow(path);
}

int writeRcfile(const char* path, const char* text, size_t size,
                const OpenedNotice& opened, FILE* err) {
  const Text whole = {text, size, linesIn(text, size)};
  // From before the open until the file is closed and the outcome told,
  // every signal that can be held is: one that comes meanwhile takes
  // effect afterwards, with the file whole. Before the first old byte
  // changes, one that would end the tool ends the run with the old file.
  Hold hold = {0, true};
  if (!holdSignals(&hold.before)) {
    reportError(err,
                "I couldn't hold off signals (%s); I left %s as it was, sorry.",
                strerror(errno), path);
    return kResultFailed;
  }
  Outcome outcome = writeHeld(path, whole, opened, &hold);
  // The outcome is told while the signals are still held, so that one
  // that came meanwhile cannot cut the message short. A run that stopped
  // for a signal with the old file in place says nothing: the signal ends
  // it as the mask is given back.
  bool stopped = stoppedBySignal(outcome);
  if (!stopped)
    reportOutcome(err, path, outcome, whole.lines);
  release(&hold);
  if (stopped)
    reportOutcome(err, path, outcome, whole.lines);
  return outcome.left == Left::kNew ? kResultWritten : kResultFailed;
}

#include "rcfile.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "exit_status.h"
#include "file_calls.h"
#include "file_lock.h"
#include "held_signals.h"
#include "open_in_place.h"
#include "overwrite.h"
#include "report.h"
#include "write_outcome.h"

namespace {

// The signals held while the file changes: |before| is the mask to give
// back, |held| whether it still has to be, |caller| what the caller does
// meanwhile.
struct Hold {
  SignalMask before;
  bool held;
  const WhileHeld* caller;
};

// Gives the signals back, once, after what the caller does last.
void release(Hold* hold) {
  if (!hold->held)
    return;
  if (hold->caller->last != nullptr)
    hold->caller->last(hold->caller->context);
  releaseSignals(hold->before);
  hold->held = false;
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
  return overwriteRegular(fd, text, static_cast<size_t>(st.st_size),
                          hold->before);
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
  // Standard output may not take the line for ever (a full pipe, a
  // paused terminal): signals held meanwhile must still end the run.
  if (hold->held && !writableOrSignalled(opened.fd, hold->before)) {
    *outcome = kept(EINTR, Failure::kSignal);
    return false;
  }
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
  if (file.own && outcome.left != Left::kNew)
    outcome.left = removeOwn(file) ? Left::kOld : Left::kDamaged;
  // A close that a signal interrupted has closed all the same (Linux),
  // and must not be made again; the lines were synced before it.
  if (close(file.fd) != 0 && errno != EINTR && outcome.left == Left::kNew) {
    outcome = damaged(errno);
    if (file.own && removeOwn(file))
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
                const OpenedNotice& opened, FILE* err, const WhileHeld& held) {
  const Text whole = {text, size, linesIn(text, size)};
  // From before the open until the file is closed and the outcome told,
  // every signal that can be held is: one that comes meanwhile takes
  // effect afterwards, with the file whole. Before the first old byte
  // changes, one that would end the tool ends the run with the old file.
  Hold hold = {0, true, &held};
  if (!holdSignals(&hold.before)) {
    reportError(err,
                "I couldn't hold off signals (%s); I left %s as it was, sorry.",
                strerror(errno), path);
    return kResultFailed;
  }
  if (held.first != nullptr)
    held.first(held.context);
  Outcome outcome = writeHeld(path, whole, opened, &hold);
  // The outcome is told while the signals are still held, so that one
  // that came meanwhile cannot cut the message short. A run that stopped
  // for a signal with the old file in place says nothing: the signal ends
  // it as the mask is given back; and so does one that comes while the
  // error stream does not take the message (a full pipe), the file being
  // what it will stay.
  bool later = stoppedBySignal(outcome) ||
               (outcome.left != Left::kNew && hold.held &&
                !writableOrSignalled(fileno(err), hold.before));
  if (!later)
    reportOutcome(err, path, outcome, whole.lines);
  release(&hold);
  if (later)
    reportOutcome(err, path, outcome, whole.lines);
  return outcome.left == Left::kNew ? kResultWritten : kResultFailed;
}

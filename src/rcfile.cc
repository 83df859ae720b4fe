#include "rcfile.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "answer.h"
#include "dialogue_text.h"
#include "exit_status.h"
#include "file_calls.h"
#include "file_lock.h"
#include "held_signals.h"
#include "open_in_place.h"
#include "overwrite.h"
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
  switch (syncFile(fd)) {
    case Answer::kYes:
    // A device or FIFO that cannot be synced by its nature has nothing
    // that a sync would save.
    case Answer::kCantTell:
      return written(text.lines);
    case Answer::kNo:
      break;
  }
  return damaged(errno);
}

// Replaces the contents of the file open and locked in |file|.
Outcome fill(InPlaceFile* file, const Text& text, Hold* hold) {
  struct stat st;
  if (fstat(file->fd, &st) != 0)
    return kept(errno);
  if (!S_ISREG(st.st_mode))
    return fillOther(file->fd, text, hold);
  // A file that is not empty is not as this run made it.
  if (st.st_size != 0)
    file->own = false;
  return overwriteRegular(file->fd, text, static_cast<size_t>(st.st_size),
                          hold->before, file->own ? &file->left : nullptr);
}

// Opens the file, has the caller show that it is open, and takes the lock of
// the file that the path names. Returns true with |file| open and locked; false
// with |outcome| saying why, and |file| still open (fd >= 0) when the run
// must undo what the open did.
bool openLocked(const char* path, InPlaceFile* file, const OpenedNotice& opened,
                Hold* hold, Outcome* outcome) {
  switch (openInPlace(path, file)) {
    case OpenResult::kOpen:
      break;
    case OpenResult::kFailed:
      *outcome = kept(errno, Failure::kOpen);
      return false;
    case OpenResult::kMadeLeft:
      *outcome = {errno, Left::kTheirs, 0, Failure::kOpen};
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
    // When the signals cannot be looked at, the failure is told.
    *outcome = kept(errno, Failure::kOutput);
    switch (endingSignalPending(hold->before)) {
      case Answer::kYes:
        outcome->failure = Failure::kSignal;
        break;
      case Answer::kNo:
      case Answer::kCantTell:
        break;
    }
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
    case Lock::kMadeLeft:
      *outcome = {errno, Left::kTheirs, 0, Failure::kOpen};
      break;
  }
  return false;
}

// Syncs the name of a file this run made, and filled, with its
// directory: one whose name may not outlast a power cut is not kept. A
// directory that cannot be asked (no read permission, no descriptor to
// spare, a file system that cannot sync one) is passed over: the file,
// synced, is not lost for that.
Outcome syncName(const InPlaceFile& file, Outcome outcome) {
  switch (syncCreatedName(file)) {
    case Answer::kYes:
    case Answer::kCantTell:
      return outcome;
    case Answer::kNo:
      break;
  }
  // One that is this run's own goes again, and the file is as it was
  // (none). One that another run wrote before this run's lock holds the
  // new lines all the same: whether its name will outlast a power cut is
  // what cannot be told.
  if (file.own)
    return kept(errno);
  return {errno, Left::kUnknown, outcome.lines, Failure::kFile};
}

// What the file that this run made holds once takeAwayMade is done
// with it; |wrote| says whether this run had put bytes in it.
Left afterTakeAway(TakenAway taken, bool wrote) {
  switch (taken) {
    case TakenAway::kRemoved:
    case TakenAway::kGone:
      return Left::kOld;  // no file, as there was none
    case TakenAway::kReplaced:
      return Left::kReplaced;
    case TakenAway::kEmptied:
      return Left::kLines;  // an empty file: no lines
    case TakenAway::kTheirs:
      // Another program's now, but maybe with some of this run's bytes.
      return wrote ? Left::kDamaged : Left::kTheirs;
    case TakenAway::kCantTell:
      break;
  }
  // Left where it is, as this run left it, or as another program made
  // it since: nothing can be said of what it holds, once this run had
  // written in it; before, it holds none of this run's lines.
  return wrote ? Left::kDamaged : Left::kTheirs;
}

// Lets go of the file. One that this run made is kept only whole, and
// is otherwise taken away while the lock still keeps other runs out; the
// close gives up the lock.
Outcome letGo(const InPlaceFile& file, Outcome outcome) {
  if (file.created && outcome.left == Left::kNew)
    outcome = syncName(file, outcome);
  if (file.own && outcome.left != Left::kNew) {
    outcome.left = afterTakeAway(takeAwayMade(file), file.left.size != 0);
    outcome.lines = 0;
  }
  // A close that a signal interrupted has closed all the same (Linux),
  // and must not be made again. A regular file holds the lines once its
  // sync has said so, whatever the close says; a device may have kept
  // them back until the close.
  if (close(file.fd) != 0 && errno != EINTR && outcome.left == Left::kNew &&
      !file.regular)
    outcome = damaged(errno);
  return outcome;
}

Outcome writeHeld(const char* path, const Text& text,
                  const OpenedNotice& opened, Hold* hold) {
  InPlaceFile file;
  Outcome outcome = {};
  if (openLocked(path, &file, opened, hold, &outcome))
    outcome = fill(&file, text, hold);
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
    case Answer::kYes:
      break;
    case Answer::kNo:
      outcome.left = Left::kReplaced;
      break;
    case Answer::kCantTell:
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
    reportSignalsNotHeld(err, path, errno);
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

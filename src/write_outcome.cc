/*
 * Turns what the write phase left into at most one line on |err|: a complete write says nothing,
 * and an old file kept in place is told by the failure that kept it.
 */
#include "write_outcome.h"

#include "dialogue_text.h"

namespace {

void reportLeftOld(FILE* err, const char* path, const Outcome& outcome) {
  switch (outcome.failure) {
    case Failure::kOpen:
      reportOpenFailed(err, path);
      break;
    case Failure::kFile:
    // A file failure and an ending signal before the change both leave the old file, so both get
    // the same message, carrying the errno.
    case Failure::kSignal:
      reportKeptOld(err, path, outcome.reason);
      break;
    case Failure::kOutput:
      reportOutputFailed(err, path, outcome.reason);
      break;
    case Failure::kBusy:
      reportBusy(err, path);
      break;
    case Failure::kChanging:
      reportKeptChanging(err, path);
      break;
    case Failure::kLimit:
      reportKeptOverLimit(err, path);
      break;
  }
}

}  // namespace

void reportOutcome(FILE* err, const char* path, const Outcome& outcome,
                   int count) {
  switch (outcome.left) {
    case Left::kNew:
      return;
    case Left::kDamaged:
      reportDamaged(err, path, outcome.reason);
      return;
    case Left::kUnknown:
      reportUnknown(err, path, outcome.reason);
      return;
    case Left::kReplaced:
      reportReplaced(err, path);
      return;
    case Left::kTheirs:
      reportMadeLeft(err, path);
      return;
    case Left::kLines:
      // Only the first |lines| of the |count| entries are in the file, and the message is given
      // both numbers.
      reportFirstLines(err, path, outcome.reason, outcome.lines, count);
      return;
    case Left::kOld:
      reportLeftOld(err, path, outcome);
      return;
  }
}

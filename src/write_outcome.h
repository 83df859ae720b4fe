// What the write phase left, and the one message that tells the user.

#ifndef ZORVES_WRITE_OUTCOME_H_
#define ZORVES_WRITE_OUTCOME_H_

#include <cstdio>

// What the file holds when the run is over.
enum class Left {
  kNew,       // all the new lines
  kOld,       // the old file byte for byte; no file, where there was none
  kLines,     // the first |lines| new lines and nothing else
  kDamaged,   // anything: a failure that could not be undone
  kUnknown,   // the new lines, synced, in the file that was opened; but
              // whether the path still names it could not be told
  kReplaced,  // another program's file, renamed over the path while the
              // run wrote the one it replaced: the new lines are in no
              // file that the path names
  kTheirs,    // the file this run made, left in place because another
              // program holds it, has written it, or may have: whatever
              // that program put there, none of this run's lines
};

// What went wrong, for the message.
enum class Failure {
  kFile,
  kOpen,      // the file could not be opened
  kOutput,    // standard output failed before the file changed
  kBusy,      // another program holds the lock
  kSignal,    // an ending signal came before the file changed
  kChanging,  // the path named another file each time it was locked
  kLimit,     // the file-size limit keeps the run from covering the
              // old lines past it, so a kill could cut one in two
};

struct Outcome {
  int reason;  // errno of the first failure, 0 when all went well
  Left left;
  int lines;  // with kLines
  Failure failure;
};

inline Outcome kept(int reason, Failure failure = Failure::kFile) {
  return {reason, Left::kOld, 0, failure};
}

inline Outcome damaged(int reason) {
  return {reason, Left::kDamaged, 0, Failure::kFile};
}

inline Outcome written(int lines) {
  return {0, Left::kNew, lines, Failure::kFile};
}

// Whether the run stopped for a signal with the old file in place: it
// says nothing, as the signal ends it.
inline bool stoppedBySignal(const Outcome& outcome) {
  return outcome.failure == Failure::kSignal && outcome.left == Left::kOld;
}

// Tells on |err| what a failed run left at |path|, in one line; says
// nothing when all |count| entries are in.
void reportOutcome(FILE* err, const char* path, const Outcome& outcome,
                   int count);

#endif  // ZORVES_WRITE_OUTCOME_H_

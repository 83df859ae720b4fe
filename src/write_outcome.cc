#include "write_outcome.h"

#include <cstring>

#include "report.h"

namespace {

void reportLeftOld(FILE* err, const char* path, const Outcome& outcome) {
  const char* why = strerror(outcome.reason);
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
    case Failure::kChanging:
      reportError(err,
                  "%s kept changing under me: another program replaced it "
                  "each time I had it; I left it to that program, sorry.",
                  path);
      break;
    case Failure::kLimit:
      reportError(err,
                  "%s is longer than the file-size limit (ulimit -f) lets me "
                  "write, so a kill could leave a line of it cut in two; I "
                  "left it as it was, sorry.",
                  path);
      break;
  }
}

}  // namespace

void reportOutcome(FILE* err, const char* path, const Outcome& outcome,
                   int count) {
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
    case Left::kUnknown:
      reportError(err,
                  "I wrote your entries, but I can't tell whether %s still "
                  "names the file that holds them (%s); look at it, sorry.",
                  path, why);
      return;
    case Left::kReplaced:
      reportError(err,
                  "%s was replaced by another program while I wrote it, so "
                  "your entries are not in it; sorry.",
                  path);
      return;
    case Left::kTheirs:
      reportError(err,
                  "I couldn't write %s; I left the file I made there, as "
                  "another program may have it now, without your entries; "
                  "sorry.",
                  path);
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
      reportLeftOld(err, path, outcome);
      return;
  }
}

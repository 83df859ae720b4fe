// zorves-setup: asks for key grabs and writes them to ~/.zorvesrc.

#include <cstdio>
#include <cstdlib>

#include "blocking_streams.h"
#include "dialogue.h"
#include "exit_status.h"
#include "rcfile_path.h"
#include "report.h"

int main() {
  blockingStandardStreams();
  // Arguments are ignored: the tool has no options.
  switch (buildRcfilePath(getenv("HOME"))) {
    case RcfilePathResult::kOk:
      break;
    case RcfilePathResult::kNoHome:
      reportError(stderr,
                  "HOME is unset or empty, so I can't tell where your "
                  ".zorvesrc goes.");
      exit(kResultFailed);
    case RcfilePathResult::kTooLong:
      reportError(stderr,
                  "your home path is too long for me; I can take %zu "
                  "bytes at most.",
                  kMaxHomeLength);
      exit(kResultFailed);
  }
  exit(setKeygrabs());
}

// zorves-setup: asks for key grabs and writes them to ~/.zorvesrc.

#include <cstdio>
#include <cstdlib>

#include "blocking_streams.h"
#include "dialogue.h"
#include "dialogue_text.h"
#include "exit_status.h"
#include "rcfile_path.h"

int main() {
  blockingStandardStreams();
  // Arguments are ignored: the tool has no options.
  switch (buildRcfilePath(getenv("HOME"))) {
    case RcfilePathResult::kOk:
      break;
    case RcfilePathResult::kNoHome:
      reportNoHome(stderr);
      exit(kResultFailed);
    case RcfilePathResult::kTooLong:
      reportHomeTooLong(stderr, kMaxHomeLength);
      exit(kResultFailed);
  }
  exit(setKeygrabs());
}

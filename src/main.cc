// zorves-setup: asks for key grabs and writes them to ~/.zorvesrc.

#include <cstdio>
#include <cstdlib>

#include "dialogue.h"
#include "rc_path.h"

int main() {
  // Arguments are ignored: the tool has no options.
  switch (buildRcfilePath(getenv("HOME"))) {
    case RcPathResult::kOk:
      break;
    case RcPathResult::kNoHome:
      fputs(
          "zorves: HOME is unset or empty, so I can't tell where your "
          ".zorvesrc goes.\n",
          stderr);
      exit(kResultFailed);
    case RcPathResult::kTooLong:
      fprintf(stderr,
              "zorves: your home path is too long for me; I can take %zu "
              "characters at most.\n",
              kMaxHomeLength);
      exit(kResultFailed);
  }
  exit(setKeygrabs());
}

#include "keygrab_file.h"

#include <cerrno>
#include <cstring>

namespace {

const char kKeygrabFormat[] =
    "KeyToGrab(%s), WithModifier(%s), WithAction(%s)\n";

// The fixed part of a line is the format less its three %s: 42
// characters, newline included. With three words of at most 79 a line
// always fits its slot, with room to spare.
constexpr size_t kFixedPart = sizeof kKeygrabFormat - sizeof "%s%s%s";
static_assert(kFixedPart + 3 * (kAnswerSize - 1) < kKeygrabLineSize,
              "a key-grab line must fit its slot");

// errno after a failed stdio call; EIO should the library not have set it,
// so that a failure can never read as success.
int failureReason() {
  return errno != 0 ? errno : EIO;
}

}  // namespace

void formatKeygrabLine(char (&slot)[kKeygrabLineSize], const char* key,
                       const char* modifier, const char* action) {
  // The words are arguments, never the format: a 100% stays 100%.
  snprintf(slot, sizeof slot, kKeygrabFormat, key, modifier, action);
}

int writeKeygrabFile(const char* path, const char (*lines)[kKeygrabLineSize],
                     int count, FILE* out, FILE* err) {
  // Mode "w" rewrites the file in place: an existing file keeps its owner
  // and mode, a symbolic link is followed, a new file gets 0666 less the
  // umask.
  FILE* file = fopen(path, "w");
  if (file == nullptr) {
    fprintf(err,
            "zorves: Can't open menufile (%s) for writing. Can't really do "
            "a whole lot here, gorbley.\n",
            path);
    return kResultFailed;
  }
  fprintf(out, "opened file ->%s<- for writing successfully.\n", path);

  // A full disk may show at any write or only when the buffer is flushed
  // at close; remember the first reason either way.
  int failure = 0;
  for (int i = 0; i < count && failure == 0; ++i) {
    if (fputs(lines[i], file) == EOF)
      failure = failureReason();
  }
  if (fclose(file) == EOF && failure == 0)
    failure = failureReason();
  if (failure != 0) {
    fprintf(err,
            "zorves: I couldn't write all of %s (%s); it may be cut "
            "short now, sorry.\n",
            path, strerror(failure));
    return kResultFailed;
  }
  return kResultWritten;
}

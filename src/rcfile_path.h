// Where the rc file lives: $HOME/.zorvesrc, worked out once at start-up.

#ifndef ZORVES_RCFILE_PATH_H_
#define ZORVES_RCFILE_PATH_H_

#include <cstddef>
#include <cstdio>

// The path buffer: the path and its terminating NUL.
constexpr std::size_t kRcfilePathSize = 130;

// The rc file's name in the home directory.
constexpr char kRcfileName[] = ".zorvesrc";

// The longest home directory whose path still fits, with the slash and
// the name after it.
constexpr std::size_t kMaxHomeLength =
    kRcfilePathSize - 1 - 1 - (sizeof kRcfileName - 1);

// The NUL-terminated path of the rc file. Filled once by main, read-only
// after that.
extern char zorve_rcfile[kRcfilePathSize];

enum class RcfilePathResult {
  kOk,
  kNoHome,   // HOME is unset or empty
  kTooLong,  // HOME is longer than kMaxHomeLength
};

// Fills zorve_rcfile from |home|, the value of HOME (null when unset).
// On failure zorve_rcfile is left all zeros.
RcfilePathResult buildRcfilePath(const char* home);

// Whether |stream| writes to the very file that |path| names (a link
// followed): the same regular file, not merely the same device, such as
// /dev/null on both sides.
bool isRcfile(const char* path, FILE* stream);

#endif  // ZORVES_RCFILE_PATH_H_

// Where the rc file lives: $HOME/.zorvesrc, worked out once at start-up.

#ifndef ZORVES_RCFILE_PATH_H_
#define ZORVES_RCFILE_PATH_H_

#include <cstddef>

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

#endif  // ZORVES_RCFILE_PATH_H_

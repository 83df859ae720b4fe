// Where the key-grab file lives: $HOME/.zorvesrc, worked out once at start-up.

#ifndef ZORVES_RC_PATH_H_
#define ZORVES_RC_PATH_H_

#include <cstddef>

// The path buffer holds at most 129 characters and the terminating NUL.
constexpr std::size_t kRcfileSize = 130;

// The file name that follows the home directory, slash included.
constexpr char kRcfileName[] = "/.zorvesrc";

// The longest home directory whose path still fits: 119 characters.
constexpr std::size_t kMaxHomeLength = kRcfileSize - sizeof kRcfileName;

// The NUL-terminated path of the key-grab file. Filled once by main,
// read-only after that.
extern char zorve_rcfile[kRcfileSize];

enum class RcPathResult {
  kOk,
  kNoHome,   // HOME is unset or empty
  kTooLong,  // HOME is longer than kMaxHomeLength
};

// Fills zorve_rcfile from |home|, the value of HOME (null when unset).
// On failure zorve_rcfile is left all zeros.
RcPathResult buildRcfilePath(const char* home);

#endif  // ZORVES_RC_PATH_H_

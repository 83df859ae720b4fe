#include "report.h"

#include <cerrno>
#include <cstdarg>

// A printf-style wrapper, as C's own are: the compiler checks each call's
// format against its arguments (report.h).
// NOLINTNEXTLINE(cert-dcl50-cpp)
void reportError(FILE* err, const char* format, ...) {
  fputs("zorves: ", err);
  va_list args;
  va_start(args, format);
  vfprintf(err, format, args);
  va_end(args);
  fputs("\n", err);
}

bool flushed(FILE* out) {
  errno = 0;
  if (fflush(out) == 0 && ferror(out) == 0)
    return true;
  // An earlier write failed and this flush had nothing to say about it.
  if (errno == 0)
    errno = EIO;
  return false;
}

#include "rc_path.h"

#include <cstring>

char zorve_rcfile[kRcfileSize];

RcPathResult buildRcfilePath(const char* home) {
  memset(zorve_rcfile, 0, sizeof zorve_rcfile);
  // An empty HOME would put the file at /.zorvesrc, which is nobody's home.
  if (home == nullptr || home[0] == '\0')
    return RcPathResult::kNoHome;
  // strnlen stops early, so even a huge HOME costs no more than this bound.
  size_t len = strnlen(home, kMaxHomeLength + 1);
  if (len > kMaxHomeLength)
    return RcPathResult::kTooLong;
  // The value is taken verbatim: a trailing slash gives "//.zorvesrc",
  // which the file system reads as one.
  memcpy(zorve_rcfile, home, len);
  memcpy(zorve_rcfile + len, kRcfileName, sizeof kRcfileName);
  return RcPathResult::kOk;
}

#include "rcfile_path.h"

#include <cstring>

char zorve_rcfile[kRcfilePathSize];

RcfilePathResult buildRcfilePath(const char* home) {
  memset(zorve_rcfile, 0, sizeof zorve_rcfile);
  // An empty HOME would put the file at /.zorvesrc, which is nobody's home.
  if (home == nullptr || home[0] == '\0')
    return RcfilePathResult::kNoHome;
  // strnlen stops early, so even a huge HOME costs no more than this bound.
  size_t len = strnlen(home, kMaxHomeLength + 1);
  if (len > kMaxHomeLength)
    return RcfilePathResult::kTooLong;
  // The value is taken verbatim: a trailing slash gives "//.zorvesrc",
  // which the file system reads as one.
  memcpy(zorve_rcfile, home, len);
  zorve_rcfile[len] = '/';
  memcpy(zorve_rcfile + len + 1, kRcfileName, sizeof kRcfileName);
  return RcfilePathResult::kOk;
}

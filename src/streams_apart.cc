#include "streams_apart.h"

#include <sys/stat.h>

#include "dialogue_text.h"

bool isRcfile(const char* path, FILE* stream) {
  // A stream of the program's own (no descriptor) is never the file.
  int fd = fileno(stream);
  struct stat opened;
  struct stat named;
  if (fd < 0 || fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode))
    return false;
  return stat(path, &named) == 0 && named.st_dev == opened.st_dev &&
         named.st_ino == opened.st_ino;
}

bool streamsApartFromFile(FILE* out, FILE* err, const char* path) {
  bool outIsFile = isRcfile(path, out);
  bool errIsFile = isRcfile(path, err);
  if (!outIsFile && !errIsFile)
    return true;
  FILE* told = errIsFile ? (outIsFile ? nullptr : out) : err;
  if (told != nullptr)
    reportOwnStreamIsFile(told, outIsFile, path);
  return false;
}

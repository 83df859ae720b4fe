#include "streams_apart.h"

#include <sys/stat.h>

#include <cerrno>

#include "dialogue_text.h"

Answer isRcfile(const char* path, FILE* stream) {
  // A stream of the program's own (no descriptor), or a closed one, is
  // never the file.
  int fd = fileno(stream);
  struct stat opened;
  if (fd < 0)
    return Answer::kNo;
  if (fstat(fd, &opened) != 0)
    return errno == EBADF ? Answer::kNo : Answer::kCantTell;
  if (!S_ISREG(opened.st_mode))
    return Answer::kNo;
  struct stat named;
  // A path that names no file names not this one. Nor does one that this
  // run may not search: the open goes the same way and is refused the
  // same, so none of the run's writes can reach the stream's file through
  // it. One whose look fails otherwise (a failing disk, no memory) may.
  if (stat(path, &named) != 0)
    return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ||
                   errno == ENAMETOOLONG || errno == EACCES
               ? Answer::kNo
               : Answer::kCantTell;
  return named.st_dev == opened.st_dev && named.st_ino == opened.st_ino
             ? Answer::kYes
             : Answer::kNo;
}

namespace {

struct Look {
  bool output;  // standard output, or else standard error
  Answer answer;
  int reason;  // with kCantTell
};

Look look(bool output, const char* path, FILE* stream) {
  Answer answer = isRcfile(path, stream);
  return {output, answer, errno};
}

// Whether messages may go to the stream: only when it is not the file.
bool mayTell(const Look& stream) {
  switch (stream.answer) {
    case Answer::kNo:
      return true;
    case Answer::kYes:
    case Answer::kCantTell:
      return false;
  }
  return false;
}

// Says on |told| that |stream| is, or may be, the file.
void tellAbout(FILE* told, const Look& stream, const char* path) {
  switch (stream.answer) {
    case Answer::kYes:
      reportOwnStreamIsFile(told, stream.output, path);
      break;
    case Answer::kCantTell:
      reportOwnStreamMayBeFile(told, stream.output, path, stream.reason);
      break;
    case Answer::kNo:
      break;
  }
}

}  // namespace

bool streamsApartFromFile(FILE* out, FILE* err, const char* path) {
  const Look onOut = look(true, path, out);
  const Look onErr = look(false, path, err);
  bool outApart = mayTell(onOut);
  bool errApart = mayTell(onErr);
  if (outApart && errApart)
    return true;
  // Told on the stream that is not the file; about the one that is, or
  // failing that, the one that may be.
  FILE* told = errApart ? err : outApart ? out : nullptr;
  const Look& about = errApart ? onOut : onErr;
  if (told != nullptr)
    tellAbout(told, about, path);
  return false;
}

#include "read_word.h"

#include <poll.h>

#include <cerrno>
#include <cstring>

namespace {

// Waits until |in| can be read again after a read that would block.
// Returns false, with errno set, if it cannot wait.
bool waitForInput(FILE* in) {
  int fd = fileno(in);
  // A stream with no descriptor (one of the program's own) is simply
  // asked again.
  if (fd < 0)
    return true;
  struct pollfd ready = {fd, POLLIN, 0};
  while (poll(&ready, 1, -1) < 0) {
    if (errno != EINTR)
      return false;
  }
  return true;
}

// After getc gave EOF: the end of input, or a failed read (ferror tells
// which, and errno why). A read that would block or was interrupted is
// no failure: it is waited out and made again.
int afterEof(FILE* in) {
  for (;;) {
    if (ferror_unlocked(in) == 0)
      return EOF;
    int reason = errno;
    if (reason != EAGAIN && reason != EWOULDBLOCK && reason != EINTR) {
      // A library that failed without a reason must still not look like
      // success.
      errno = reason != 0 ? reason : EIO;
      return EOF;
    }
    // A wait that fails is a failed read: the error stays on the stream.
    if (reason != EINTR && !waitForInput(in))
      return EOF;
    clearerr_unlocked(in);
    errno = 0;
    int ch = getc_unlocked(in);
    if (ch != EOF)
      return ch;
  }
}

// Whether |ch| ends a word: most bytes of a word are above the blank, and
// are told so by one comparison.
inline bool endsWord(int ch) {
  return ch <= ' ' && isWordSpace(ch);
}

// The next byte of |in|, or EOF as afterEof says. The tool has one
// thread, so the stream needs no locking.
inline int nextByte(FILE* in) {
  int ch = getc_unlocked(in);
  return ch != EOF ? ch : afterEof(in);
}

}  // namespace

WordStatus readWord(FILE* in, char* word, size_t size) {
  memset(word, 0, size);
  errno = 0;  // so that a failed read with no reason can be told apart
  int ch = nextByte(in);
  while (endsWord(ch))
    ch = nextByte(in);
  if (ch == EOF)
    return ferror(in) != 0 ? WordStatus::kError : WordStatus::kEnd;

  // Keep what fits; read the rest of a longer word only to pass over it.
  // |len| stops counting at |size|, which means too long. A NUL or a
  // control byte is only noted here, and told apart below: most words
  // have neither.
  size_t len = 0;
  bool unusual = false;
  for (; ch != EOF && !endsWord(ch); ch = nextByte(in)) {
    unusual = unusual || isControl(ch) || ch == '\0';
    if (len < size - 1)
      word[len] = static_cast<char>(ch);
    if (len < size)
      ++len;
  }
  // A word that a failed read cut short is no word at all.
  if (ch == EOF && ferror(in) != 0)
    return WordStatus::kError;
  if (ch != EOF)
    ungetc(ch, in);
  if (len == size)
    return WordStatus::kTooLong;
  if (!unusual)
    return WordStatus::kOk;
  return memchr(word, '\0', len) != nullptr ? WordStatus::kHasNul
                                            : WordStatus::kHasControl;
}

int waitingByte(FILE* in) {
  // What the stream has read ahead: glibc's get area, as gnulib's
  // freadahead reads it. The tool only ever pushes back the byte it has
  // just read, which stays in that area.
  if (in->_IO_read_ptr < in->_IO_read_end)
    return getc_unlocked(in);
  int fd = fileno(in);
  if (fd < 0)
    return EOF;
  struct pollfd ready = {fd, POLLIN, 0};
  if (poll(&ready, 1, 0) != 1 || (ready.revents & POLLIN) == 0)
    return EOF;
  // The end of input, or a read that fails now: nothing more is waiting.
  return getc_unlocked(in);
}

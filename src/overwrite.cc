#include "overwrite.h"

#include <sys/resource.h>

#include <cerrno>

#include "file_calls.h"

namespace {

// Why the file may not be |size| bytes long under the file-size limit
// (ulimit -f), where a write would stop part-way: EFBIG, or the errno of
// a limit that cannot be read, which refuses too. 0 when it may.
int sizeLimitRefusal(size_t size) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0)
    return errno;
  return limit.rlim_cur == RLIM_INFINITY || size <= limit.rlim_cur ? 0 : EFBIG;
}

// Cuts the file back to its old length, which gives back what was
// reserved or added beyond it: the old bytes are as they were.
Outcome giveBack(int fd, size_t old, int reason, bool added) {
  if (!truncateTo(fd, old) && added)
    return damaged(reason);
  return kept(reason);
}

// Makes room for |size| bytes while no old byte changes: reserved, or
// where the file system cannot reserve, newlines written beyond the old
// end, which the overwrite then replaces. Returns 0 or the errno; |added|
// says whether the file grew.
int makeRoom(int fd, size_t size, size_t old, bool* added) {
  int reason = reserve(fd, size);
  if (!cannotReserve(reason))
    return reason;
  if (size <= old)
    return 0;
  *added = true;
  Pieces newlines;
  textThenNewlines(nullptr, 0, size - old, &newlines);
  return writeAll(fd, &newlines, static_cast<off_t>(old)) < newlines.size
             ? errno
             : 0;
}

// Where the last whole line in the first |size| bytes ends.
size_t lastLineEnd(const char* bytes, size_t size) {
  while (size > 0 && bytes[size - 1] != '\n')
    --size;
  return size;
}

}  // namespace

int linesIn(const char* bytes, size_t size) {
  int lines = 0;
  for (size_t i = 0; i < size; ++i)
    lines += bytes[i] == '\n' ? 1 : 0;
  return lines;
}

// Replaces the contents of a regular file of |old| bytes so that between
// any two calls it holds whole lines only: old lines, new lines, empty
// lines. First the room, with the old bytes untouched. Then, in one
// write, the new lines over the old ones, followed by newlines up to the
// old length where the old file is longer; then the cut to the new
// length and the sync. A failure in the first step leaves the old file;
// in the second, only whole new lines. An old file too long for one
// write (megabytes) keeps its tail until the cut.
Outcome overwriteRegular(int fd, const Text& text, size_t old,
                         SignalMask before) {
  if (int refusal = sizeLimitRefusal(text.size); refusal != 0)
    return kept(refusal);
  size_t newlines = 0;
  if (old > text.size && old - text.size <= kMaxNewlinesInOneCall &&
      sizeLimitRefusal(old) == 0)
    newlines = old - text.size;
  bool added = false;
  int reason = makeRoom(fd, text.size, old, &added);
  if (reason != 0)
    return giveBack(fd, old, reason, added);
  // The last moment at which a signal can still leave the old file.
  if (endingSignalPending(before)) {
    Outcome outcome = giveBack(fd, old, EINTR, added);
    outcome.failure = Failure::kSignal;
    return outcome;
  }

  Pieces pieces;
  textThenNewlines(text.bytes, text.size, newlines, &pieces);
  size_t done = writeAll(fd, &pieces, -1);
  if (done < text.size) {
    reason = errno;
    if (done == 0)
      return giveBack(fd, old, reason, added);
    size_t whole = lastLineEnd(text.bytes, done);
    if (!truncateTo(fd, whole))
      return damaged(reason);
    return {reason, Left::kLines, linesIn(text.bytes, whole), Failure::kFile};
  }
  // Newlines that did not all go in are cut away with the rest.
  if (!truncateTo(fd, text.size) || !syncFile(fd, true))
    return damaged(errno);
  return written(text.lines);
}

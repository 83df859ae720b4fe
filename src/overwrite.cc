#include "overwrite.h"

#include <sys/resource.h>

#include <cerrno>

#include "answer.h"
#include "file_calls.h"

namespace {

// Whether a file-size limit (ulimit -f) is set, where a write past it
// would stop part-way: yes, in |limit|; no; or can't tell, errno saying
// why.
Answer sizeLimit(rlim_t* limit) {
  struct rlimit now;
  if (getrlimit(RLIMIT_FSIZE, &now) != 0)
    return Answer::kCantTell;
  *limit = now.rlim_cur;
  return now.rlim_cur == RLIM_INFINITY ? Answer::kNo : Answer::kYes;
}

// How much of the old file the one write covers: all of it, with
// newlines after the new lines, unless it is too long for one call.
size_t coveredSize(size_t size, size_t old) {
  return old > size && old - size <= kMaxNewlinesInOneCall ? old : size;
}

// Why the file may not be rewritten under the file-size limit: EFBIG
// for new lines that would pass it (kFile) or for old lines past it that
// the write must cover but cannot (kLimit), or the errno of a limit that
// cannot be read (kFile). 0 when it may.
int sizeLimitRefusal(size_t size, size_t covered, Failure* failure) {
  rlim_t limit = 0;
  *failure = Failure::kFile;
  switch (sizeLimit(&limit)) {
    case Answer::kNo:
      return 0;
    case Answer::kCantTell:
      return errno;
    case Answer::kYes:
      break;
  }
  if (size > limit)
    return EFBIG;
  // Past the limit no byte can be written, old or new: the newlines that
  // must cover the old lines up to the old end would stop there, and a
  // kill before the cut would leave an old line cut in two.
  if (covered > limit)
    *failure = Failure::kLimit;
  return covered > limit ? EFBIG : 0;
}

// Records how this run's change left a file it made.
void noteMade(int fd, AsLeft* made) {
  if (made != nullptr)
    noteLeft(fd, made);
}

// Cuts the file to |size| bytes, except that a file this run made is
// never emptied here: it goes whole, with the one function that takes
// such a file away, under the lock.
bool cutBack(int fd, size_t size, AsLeft* made) {
  if (made != nullptr && size == 0)
    return true;
  bool cut = truncateTo(fd, size);
  int reason = errno;
  noteMade(fd, made);
  errno = reason;
  return cut;
}

// Cuts the file back to its old length, which gives back what was
// reserved or added beyond it: the old bytes are as they were.
Outcome giveBack(int fd, size_t old, int reason, bool added, AsLeft* made) {
  if (!cutBack(fd, old, made) && added)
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

// Whether the run may go on to change the first old byte: not when a
// signal that would end the tool came meanwhile. When the kernel cannot
// say, it goes on: a signal that came takes effect once the file is
// whole, and a run that stopped for none would fail without cause.
bool mayGoOn(SignalMask before) {
  switch (endingSignalPending(before)) {
    case Answer::kYes:
      return false;
    case Answer::kNo:
    case Answer::kCantTell:
      return true;
  }
  return false;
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
                         SignalMask before, AsLeft* made) {
  const size_t covered = coveredSize(text.size, old);
  Failure failure = Failure::kFile;
  if (int refusal = sizeLimitRefusal(text.size, covered, &failure);
      refusal != 0)
    return kept(refusal, failure);
  bool added = false;
  int reason = makeRoom(fd, text.size, old, &added);
  noteMade(fd, made);
  if (reason != 0)
    return giveBack(fd, old, reason, added, made);
  // The last moment at which a signal can still leave the old file.
  if (!mayGoOn(before)) {
    Outcome outcome = giveBack(fd, old, EINTR, added, made);
    outcome.failure = Failure::kSignal;
    return outcome;
  }

  Pieces pieces;
  textThenNewlines(text.bytes, text.size, covered - text.size, &pieces);
  size_t done = writeAll(fd, &pieces, -1);
  reason = errno;
  noteMade(fd, made);
  if (done < text.size) {
    if (done == 0)
      return giveBack(fd, old, reason, added, made);
    size_t whole = lastLineEnd(text.bytes, done);
    if (!cutBack(fd, whole, made))
      return damaged(reason);
    return {reason, Left::kLines, linesIn(text.bytes, whole), Failure::kFile};
  }
  // Newlines that did not all go in are cut away with the rest.
  if (!cutBack(fd, text.size, made))
    return damaged(errno);
  switch (syncFile(fd)) {
    case Answer::kYes:
      return written(text.lines);
    case Answer::kNo:
    case Answer::kCantTell:
      // A regular file that cannot be synced cannot be vouched for.
      return damaged(errno);
  }
  return damaged(errno);
}

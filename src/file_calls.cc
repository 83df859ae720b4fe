/*
 * Builds the iovec list for one write of a text followed by newlines, each run of newlines
 * pointing into one constant block, and writes it, moving past what a partial write took until all
 * is in or a call fails. textThenNewlines must fill a Pieces before writeAll, which uses it up.
 * The other functions wrap ftruncate, fsync and fallocate, each retried when a signal interrupts
 * it.
 */
#include "file_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "interrupted.h"

namespace {

struct NewlineBlock {
  char bytes[kNewlineBlockSize];
};

constexpr NewlineBlock newlineBlock() {
  NewlineBlock block = {};
  // std::fill is constexpr only from C++20.
  for (char& byte : block.bytes)
    byte = '\n';  // cppcheck-suppress useStlAlgorithm
  return block;
}

// Read-only data: no page of it is touched unless newlines are written.
constexpr NewlineBlock kNewlines = newlineBlock();

void add(Pieces* pieces, const char* bytes, std::size_t size) {
  // writev takes a pointer to non-const; it only reads through it.
  pieces->piece[pieces->count].iov_base = const_cast<char*>(bytes);
  pieces->piece[pieces->count].iov_len = size;
  ++pieces->count;
  pieces->size += size;
}

// Drops the first |done| bytes of |pieces|: the pieces written whole,
// and the start of the one written in part.
void consume(Pieces* pieces, std::size_t done) {
  // Example: pieces of 4 and 4096 bytes with done 1000 drop the first piece whole, and the second
  // then starts 996 bytes in with 3100 left.
  while (pieces->first < pieces->count &&
         done >= pieces->piece[pieces->first].iov_len) {
    done -= pieces->piece[pieces->first].iov_len;
    ++pieces->first;
  }
  if (pieces->first < pieces->count) {
    struct iovec& part = pieces->piece[pieces->first];
    part.iov_base = static_cast<char*>(part.iov_base) + done;
    part.iov_len -= done;
  }
}

}  // namespace

bool textThenNewlines(const char* text, std::size_t size, std::size_t newlines,
                      Pieces* pieces) {
  pieces->count = 0;
  pieces->first = 0;
  pieces->size = 0;
  if (newlines > kMaxNewlinesInOneCall)
    return false;
  if (size > 0)
    add(pieces, text, size);
  // Example: 8996 newlines give pieces of 4096, 4096 and 804. The limit leaves one of the IOV_MAX
  // pieces for the text.
  for (; newlines > 0; newlines -= std::min(newlines, kNewlineBlockSize))
    add(pieces, kNewlines.bytes, std::min(newlines, kNewlineBlockSize));
  return true;
}

std::size_t writeAll(int fd, Pieces* pieces, off_t at) {
  std::size_t done = 0;
  while (done < pieces->size) {
    const struct iovec* rest = pieces->piece + pieces->first;
    int count = pieces->count - pieces->first;
    // With pwritev the offset moves on by what went in, so a write after a partial one starts
    // where it stopped.
    off_t offset = at + static_cast<off_t>(done);
    ssize_t n = retryInterrupted([&] {
      return at < 0 ? writev(fd, rest, count)
                    : pwritev(fd, rest, count, offset);
    });
    if (n <= 0) {
      // A write that takes nothing would loop for ever; EIO gives the caller a reason.
      if (n == 0)
        errno = EIO;
      break;
    }
    done += static_cast<std::size_t>(n);
    consume(pieces, static_cast<std::size_t>(n));
  }
  return done;
}

bool truncateTo(int fd, std::size_t size) {
  return retryInterrupted(
             [&] { return ftruncate(fd, static_cast<off_t>(size)); }) == 0;
}

Answer syncFile(int fd) {
  if (retryInterrupted([&] { return fsync(fd); }) == 0)
    return Answer::kYes;
  return errno == EINVAL || errno == EROFS || errno == ENOTSUP
             ? Answer::kCantTell
             : Answer::kNo;
}

int reserve(int fd, std::size_t size) {
  int status = retryInterrupted([&] {
    // FALLOC_FL_KEEP_SIZE keeps the file's length, so its size and bytes stay as they were.
    return fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
  });
  return status == 0 ? 0 : errno;
}

bool cannotReserve(int reason) {
  return reason == EOPNOTSUPP || reason == ENOSYS;
}

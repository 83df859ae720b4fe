// The system calls that change the rc file, each made again when a
// signal interrupts it; and the bytes that go in with one call.

#ifndef ZORVES_FILE_CALLS_H_
#define ZORVES_FILE_CALLS_H_

#include <limits.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>

#include "answer.h"

// What one write puts in: a text, then newlines. The newlines come from
// one fixed block, named again as often as needed, so that covering a
// long old file costs no memory that grows with it.
struct Pieces {
  struct iovec piece[IOV_MAX];
  int count;
  int first;         // the first piece not yet written whole
  std::size_t size;  // bytes in all
};

// The block of newlines, and the most newlines that go with a text in
// one call: some 4 MiB.
constexpr std::size_t kNewlineBlockSize = 4096;
constexpr std::size_t kMaxNewlinesInOneCall = (IOV_MAX - 1) * kNewlineBlockSize;

// Sets |pieces| to the |size| bytes of |text| followed by |newlines|
// newline bytes. Returns false when they do not fit in one call.
bool textThenNewlines(const char* text, std::size_t size, std::size_t newlines,
                      Pieces* pieces);

// Writes all of |pieces| at offset |at|, or at the file's own offset when
// |at| is negative, however the writes split; |pieces| is used up.
// Returns how many bytes went in; when fewer than pieces->size, errno
// says why.
std::size_t writeAll(int fd, Pieces* pieces, off_t at);

// Cuts or extends the file to |size| bytes. Returns false with errno set.
bool truncateTo(int fd, std::size_t size);

// Whether the sync of |fd| happened: yes; no, it failed (errno says
// why); or can't tell, as what is open there cannot be synced by its
// nature (a device or FIFO, or a file system without a sync), errno
// saying so.
Answer syncFile(int fd);

// Makes room for |size| bytes from the start without changing a byte of
// the file. Returns 0 or the errno.
int reserve(int fd, std::size_t size);

// Whether reserve's |reason| says that the file system cannot reserve at
// all (ext2, some network and FUSE file systems), which is no failure.
bool cannotReserve(int reason);

#endif  // ZORVES_FILE_CALLS_H_

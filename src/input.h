// Standard input as the tool reads it: a fixed buffer of its own over a
// descriptor, so that what is already read and what the descriptor has
// ready can both be told without the C library's private state.

#ifndef ZORVES_INPUT_H_
#define ZORVES_INPUT_H_

#include <sys/types.h>

#include <cstddef>

// Reads up to |size| bytes into |buf| as read(2) does: the count, 0 at
// the end, or -1 with errno set. |context| is the input's own.
using ReadCall = ssize_t (*)(void* context, int fd, char* buf,
                             std::size_t size);

// What inputByte gives besides a byte (0 to 255).
constexpr int kInputEnd = -1;
constexpr int kInputError = -2;  // a read failed; errno says why

struct Input {
  static constexpr std::size_t kSize = 4096;

  int fd;
  ReadCall read;
  void* context;
  std::size_t pos;  // the next byte to give
  std::size_t end;  // the end of what was read
  bool ended;       // a read gave 0: the end of input, which stays
  char buf[kSize];
};

// Makes |in| read |fd| with read(2).
void initInput(Input* in, int fd);

// Makes |in| read through |read|, which a test or the fuzzer supplies to
// fail where it likes. |fd| may be -1: such an input has no descriptor.
void initInputWith(Input* in, int fd, ReadCall read, void* context);

// The next byte, kInputEnd or kInputError. A read that would block is
// waited out (poll) and one that was interrupted is made again: neither
// is a failure. A read that fails without a reason fails with EIO.
int inputByte(Input* in);

// Gives back the byte that inputByte has just given, so that the next
// call gives it again.
void unreadByte(Input* in);

// The next byte if it is there without waiting: in the buffer, or
// readable from the descriptor now (poll with no wait). Else kInputEnd;
// it never waits and never reports a failed read.
int waitingByte(Input* in);

#endif  // ZORVES_INPUT_H_

// An input over a byte buffer that fails where it is told to, for the
// tests and the fuzzer: short reads, reads that would block or are
// interrupted, and a read error at a chosen offset, as a terminal or a
// pipe can give them.

#ifndef ZORVES_FAULT_STREAM_H_
#define ZORVES_FAULT_STREAM_H_

#include <cstddef>

#include "input.h"

struct FaultStream {
  static constexpr std::size_t kNever = static_cast<std::size_t>(-1);
  static constexpr int kMaxBlocks = 8;

  const char* data = nullptr;
  std::size_t size = 0;
  // The most bytes one read gives, so that reads end inside words.
  std::size_t chunk = Input::kSize;
  // From this offset on every read fails with EIO; kNever for none.
  std::size_t errorAt = kNever;
  // Once the stream has reached each of these offsets (in ascending
  // order), one read fails before the bytes there are given: with EAGAIN
  // for the first, third and so on, with EINTR for the others.
  std::size_t blockAt[kMaxBlocks] = {};
  int blocks = 0;

  // What happened so far.
  std::size_t pos = 0;
  int blocksGiven = 0;
  bool errorGiven = false;
};

// Makes |in| read from |stream|, which must outlive the reading. The
// input has no descriptor.
void initFaultInput(Input* in, FaultStream* stream);

#endif  // ZORVES_FAULT_STREAM_H_

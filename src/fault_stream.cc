#include "fault_stream.h"

#include <cerrno>
#include <cstring>

namespace {

ssize_t readFaulty(void* cookie, char* buf, size_t size) {
  auto* s = static_cast<FaultStream*>(cookie);
  // Each would-block fires once, the first time the stream gets there.
  if (s->blocksGiven < s->blocks && s->blockAt[s->blocksGiven] <= s->pos) {
    ++s->blocksGiven;
    errno = EAGAIN;
    return -1;
  }
  if (s->pos >= s->errorAt) {
    s->errorGiven = true;
    errno = EIO;
    return -1;
  }
  size_t n = s->size - s->pos;
  if (n > size)
    n = size;
  if (n > s->chunk)
    n = s->chunk;
  // Stop where the error lies, so that it strikes at that very byte.
  if (s->errorAt != FaultStream::kNever && n > s->errorAt - s->pos)
    n = s->errorAt - s->pos;
  memcpy(buf, s->data + s->pos, n);
  s->pos += n;
  return static_cast<ssize_t>(n);
}

}  // namespace

FILE* openFaultStream(FaultStream* stream) {
  if (stream->chunk == 0)
    stream->chunk = 1;
  cookie_io_functions_t io = {readFaulty, nullptr, nullptr, nullptr};
  return fopencookie(stream, "r", io);
}

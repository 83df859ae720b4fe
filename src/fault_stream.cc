#include "fault_stream.h"

#include <cerrno>
#include <cstring>

namespace {

ssize_t readFaulty(void* context, int /*fd*/, char* buf, size_t size) {
  auto* s = static_cast<FaultStream*>(context);
  // Each would-block fires once, the first time the stream gets there.
  if (s->blocksGiven < s->blocks && s->blockAt[s->blocksGiven] <= s->pos) {
    errno = s->blocksGiven % 2 == 0 ? EAGAIN : EINTR;
    ++s->blocksGiven;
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

void initFaultInput(Input* in, FaultStream* stream) {
  if (stream->chunk == 0)
    stream->chunk = 1;
  initInputWith(in, -1, readFaulty, stream);
}

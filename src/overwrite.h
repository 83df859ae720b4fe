// Replacing the bytes of an open regular file in place, so that between
// any two calls it holds whole lines only, and a failure leaves the old
// file or the whole new lines that went in.

#ifndef ZORVES_OVERWRITE_H_
#define ZORVES_OVERWRITE_H_

#include <cstddef>

#include "held_signals.h"
#include "open_in_place.h"
#include "write_outcome.h"

// The new contents: whole lines, which go in with one write.
struct Text {
  const char* bytes;
  std::size_t size;
  int lines;
};

// The number of lines, newlines counted, in the |size| bytes at |bytes|.
int linesIn(const char* bytes, std::size_t size);

// Replaces the contents of the regular file of |old| bytes open on |fd|
// with |text|. A signal that would end the tool (held, |before| being the
// mask to give back) and comes before the first old byte changes ends it
// with the old file. Where the file-size limit would not let the file
// hold whole lines between any two calls, nothing changes (kLimit).
//
// |made| is set for an empty file that this run made: it is then told,
// in |made|, how each change left the file, and no failure empties it
// here: the caller takes such a file away whole (takeAwayMade).
Outcome overwriteRegular(int fd, const Text& text, std::size_t old,
                         SignalMask before, AsLeft* made);

#endif  // ZORVES_OVERWRITE_H_

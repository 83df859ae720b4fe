// The rc file: the format of its key-grab lines and the writing of the
// whole file.

#ifndef ZORVES_RCFILE_H_
#define ZORVES_RCFILE_H_

#include <cstddef>
#include <cstdio>

// One slot of the table of recorded lines.
constexpr std::size_t kKeygrabLineSize = 1025;

// A key-grab line: the key, modifier and action words in that order.
constexpr char kKeygrabFormat[] =
    "KeyToGrab(%s), WithModifier(%s), WithAction(%s)\n";

// The part of a line that is not the three words, newline included.
constexpr std::size_t kKeygrabFixedLength =
    sizeof kKeygrabFormat - sizeof "%s%s%s";

// Fills |slot| with the key-grab line for the three words, newline
// included: KeyToGrab(key), WithModifier(modifier), WithAction(action).
// The words go in verbatim.
void formatKeygrabLine(char (&slot)[kKeygrabLineSize], const char* key,
                       const char* modifier, const char* action);

// Replaces the file at |path| with lines[0] .. lines[count - 1], count at
// most kMaxKeygrabs, writing in place. When it returns kResultWritten
// (exit_status.h) the file holds the new lines, synced; when it returns
// kResultFailed, the old file is as it was, unless the message on |err|
// says what it holds instead. The success line goes to |out| once the
// file is open, before a byte of it changes.

int writeRcfile(const char* path, const char (*lines)[kKeygrabLineSize],
                int count, FILE* out, FILE* err);

#endif  // ZORVES_RCFILE_H_

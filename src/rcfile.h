// Writing the rc file: the recorded key-grab lines replace the whole
// file, in place.

#ifndef ZORVES_RCFILE_H_
#define ZORVES_RCFILE_H_

#include <cstdio>

#include "keygrab_line.h"

// Replaces the file at |path| with lines[0] .. lines[count - 1], count at
// most kMaxKeygrabs, writing in place. When it returns kResultWritten
// (exit_status.h) the file that the path names holds the new lines,
// synced; when it returns kResultFailed, the old file is as it was, unless
// the message on |err| says what it holds instead. The success line goes
// to |out| once the file is open, before a byte of it changes.
int writeRcfile(const char* path, const char (*lines)[kKeygrabLineSize],
                int count, FILE* out, FILE* err);

#endif  // ZORVES_RCFILE_H_

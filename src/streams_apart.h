// Keeping the dialogue's own output out of the rc file: started as
// zorves-setup > ~/.zorvesrc, the prompts would end up in the file, and
// then the lines over them.

#ifndef ZORVES_STREAMS_APART_H_
#define ZORVES_STREAMS_APART_H_

#include <cstdio>

#include "answer.h"

// Whether |stream| writes to the very file that |path| names (a link
// followed): the same regular file, not merely the same device, such as
// /dev/null on both sides. Can't tell, with errno set, when a look that
// could settle it fails.
Answer isRcfile(const char* path, FILE* stream);

// Whether neither |out| nor |err| is the file at |path|. When one is, or
// may be, it says so where that cannot harm the file, or nowhere, and
// returns false.
bool streamsApartFromFile(FILE* out, FILE* err, const char* path);

#endif  // ZORVES_STREAMS_APART_H_

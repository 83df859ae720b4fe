// Error messages: one line on the error stream, under the tool's name;
// and whether the output they may have to report went out.

#ifndef ZORVES_REPORT_H_
#define ZORVES_REPORT_H_

#include <cstdio>

// Writes "zorves: ", the formatted message and a newline to |err|. What
// the user typed goes in as an argument, never as the format.
void reportError(FILE* err, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Flushes |out|. Returns false, with errno saying why, when anything
// written to it so far was lost, by this flush or an earlier write.
bool flushed(FILE* out);

#endif  // ZORVES_REPORT_H_

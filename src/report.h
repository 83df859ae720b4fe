// Error messages: one line on the error stream, under the tool's name.

#ifndef ZORVES_REPORT_H_
#define ZORVES_REPORT_H_

#include <cstdio>

// Writes "zorves: ", the formatted message and a newline to |err|. What
// the user typed goes in as an argument, never as the format.
void reportError(FILE* err, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

#endif  // ZORVES_REPORT_H_

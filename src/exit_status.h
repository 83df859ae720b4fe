// What a run yields: the dialogue's result, and main's exit status.

#ifndef ZORVES_EXIT_STATUS_H_
#define ZORVES_EXIT_STATUS_H_

constexpr int kResultWritten = 0;  // the entries were written
constexpr int kResultNothing = 1;  // nothing was recorded, no file touched
constexpr int kResultFailed = -1;  // HOME, reading or the file failed (255)

#endif  // ZORVES_EXIT_STATUS_H_

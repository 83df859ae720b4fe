// The key-grab file: the format of its lines and the writing of the file.

#ifndef ZORVES_KEYGRAB_FILE_H_
#define ZORVES_KEYGRAB_FILE_H_

#include <cstddef>
#include <cstdio>

// What the dialogue and so the whole run yields; main exits with it.
constexpr int kResultWritten = 0;  // the file was written
constexpr int kResultNothing = 1;  // nothing was recorded, no file touched
constexpr int kResultFailed = -1;  // the file could not be written (255)

// An answer: a word of at most 79 bytes and its NUL.
constexpr std::size_t kAnswerSize = 80;

// One slot of the table of recorded lines.
constexpr std::size_t kKeygrabLineSize = 1025;

// The most lines one run records.
constexpr int kMaxKeygrabs = 20;

// Fills |slot| with the key-grab line for the three words, newline
// included: KeyToGrab(key), WithModifier(modifier), WithAction(action).
// The words go in verbatim.
void formatKeygrabLine(char (&slot)[kKeygrabLineSize], const char* key,
                       const char* modifier, const char* action);

// Replaces the file at |path| with lines[0] .. lines[count - 1], writing
// in place. Reports the outcome on |out| or |err| and returns
// kResultWritten or kResultFailed.
int writeKeygrabFile(const char* path, const char (*lines)[kKeygrabLineSize],
                     int count, FILE* out, FILE* err);

#endif  // ZORVES_KEYGRAB_FILE_H_

// The key-grab dialogue: the banner, then rounds of key, modifier and
// action until the user quits, the input ends or the table is full.

#ifndef ZORVES_DIALOGUE_H_
#define ZORVES_DIALOGUE_H_

#include <cstdio>

#include "keygrab_file.h"

// What reading one answer word gave.
enum class WordStatus {
  kOk,          // a word of 1 to 79 bytes
  kTooLong,     // a longer word, read to its end; its first 79 bytes are kept
  kHasNul,      // a word holding a NUL byte, which no line can carry
  kHasControl,  // a word holding another control byte, such as an arrow
                // key's escape sequence or a stray erase
  kEnd,         // end of input before any word
  kError,       // a read failed; errno says why
};

// Reads one whitespace-delimited word from |in| into |word|. Leading white
// space is skipped; the white space after the word stays unread. Reading
// is bounded: a word of any length costs no more memory than |word|.
// A read that would block or was interrupted is waited out and tried
// again; any other failed read, even in the middle of a word, is kError,
// never a word cut short.
WordStatus readWord(FILE* in, char (&word)[kAnswerSize]);

// Runs the whole dialogue on the given streams and, when anything was
// recorded, writes it to |path|. Returns kResultWritten, kResultNothing or
// kResultFailed.
int runKeygrabDialogue(FILE* in, FILE* out, FILE* err, const char* path);

// The dialogue on the standard streams, writing to zorve_rcfile.
int setKeygrabs();

#endif  // ZORVES_DIALOGUE_H_

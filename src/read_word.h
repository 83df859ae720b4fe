// Reading the answers: whitespace-delimited words, bounded, from an input
// that may be a terminal, a pipe or a file, and may fail.

#ifndef ZORVES_READ_WORD_H_
#define ZORVES_READ_WORD_H_

#include <cstddef>

#include "input.h"

// What reading one word gave.
enum class WordStatus {
  kOk,          // a word that fits
  kTooLong,     // a longer word, read to its end; as much as fits is kept
  kHasNul,      // a word holding a NUL byte, which no line can carry
  kHasControl,  // a word holding another control byte, such as an arrow
                // key's escape sequence or a stray erase
  kEnd,         // end of input before any word
  kError,       // a read failed; errno says why
};

// The white space that ends a word, as in the C locale.
inline bool isWordSpace(int ch) {
  return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' ||
         ch == '\r';
}

// ASCII control bytes other than white space and NUL: what an arrow key
// (ESC [ A) or an erase key the terminal did not act on (DEL, BS) leaves
// in a word. Bytes from 0x80 up are text, such as UTF-8.
inline bool isControl(int ch) {
  constexpr int kFirstPrintable = 0x20;  // the blank
  constexpr int kDelete = 0x7f;
  return (ch < kFirstPrintable && ch > 0 && !isWordSpace(ch)) || ch == kDelete;
}

// Reads one whitespace-delimited word from |in| into |word|, which holds
// |size| bytes: a word of up to size - 1 bytes and its NUL. Leading white
// space is skipped; the white space after the word stays unread. Reading
// is bounded: a word of any length costs no more memory than |word|.
// A read that would block or was interrupted is waited out and made
// again; any other failed read, even in the middle of a word, is kError,
// never a word cut short.
WordStatus readWord(Input* in, char* word, std::size_t size);

#endif  // ZORVES_READ_WORD_H_

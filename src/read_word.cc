#include "read_word.h"

#include <cstring>

namespace {

// Whether |ch| ends a word: most bytes of a word are above the blank, and
// are told so by one comparison. The end of input and a failed read are
// below zero and end it too.
inline bool endsWord(int ch) {
  return ch <= ' ' && (ch < 0 || isWordSpace(ch));
}

}  // namespace

WordStatus readWord(Input* in, char* word, size_t size) {
  memset(word, 0, size);
  int ch = inputByte(in);
  while (ch >= 0 && endsWord(ch))
    ch = inputByte(in);
  if (ch == kInputError)
    return WordStatus::kError;
  if (ch == kInputEnd)
    return WordStatus::kEnd;

  // Keep what fits; read the rest of a longer word only to pass over it.
  // |len| stops counting at |size|, which means too long. A NUL or a
  // control byte is only noted here, and told apart below: most words
  // have neither.
  size_t len = 0;
  bool unusual = false;
  for (; !endsWord(ch); ch = inputByte(in)) {
    unusual = unusual || isControl(ch) || ch == '\0';
    if (len < size - 1)
      word[len] = static_cast<char>(ch);
    if (len < size)
      ++len;
  }
  // A word that a failed read cut short is no word at all.
  if (ch == kInputError)
    return WordStatus::kError;
  if (ch != kInputEnd)
    unreadByte(in);
  if (len == size)
    return WordStatus::kTooLong;
  if (!unusual)
    return WordStatus::kOk;
  return memchr(word, '\0', len) != nullptr ? WordStatus::kHasNul
                                            : WordStatus::kHasControl;
}

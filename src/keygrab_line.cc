#include "keygrab_line.h"

#include <cstring>

namespace {

// Copies the |length| bytes of |text| to |at|; returns where they end.
char* put(char* at, const char* text, std::size_t length) {
  memcpy(at, text, length);
  return at + length;
}

// A fixed part, without its NUL.
template <std::size_t N>
char* putFixed(char* at, const char (&part)[N]) {
  return put(at, part, N - 1);
}

// An answer, up to its NUL and never past its last byte.
char* putWord(char* at, const char (&word)[kAnswerSize]) {
  return put(at, word, strnlen(word, kAnswerSize - 1));
}

}  // namespace

std::size_t formatKeygrabLine(char (&slot)[kKeygrabLineSize],
                              const char (&key)[kAnswerSize],
                              const char (&modifier)[kAnswerSize],
                              const char (&action)[kAnswerSize]) {
  // The words are copied, never read as a format: a 100% stays 100%.
  char* at = putFixed(slot, kKeygrabBeforeKey);
  at = putWord(at, key);
  at = putFixed(at, kKeygrabBeforeModifier);
  at = putWord(at, modifier);
  at = putFixed(at, kKeygrabBeforeAction);
  at = putWord(at, action);
  at = putFixed(at, kKeygrabAfterAction);
  *at = '\0';
  return static_cast<std::size_t>(at - slot);
}

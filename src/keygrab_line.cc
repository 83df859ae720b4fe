#include "keygrab_line.h"

#include <cstring>

namespace {

// Copies the |length| bytes of |text| to |at|; returns where they end.
char* put(char* at, const char* text, std::size_t length) {
  memcpy(at, text, length);
  return at + length;
}

// An answer, up to its NUL and never past its last byte.
char* putWord(char* at, const char (&word)[kAnswerSize]) {
  return put(at, word, strnlen(word, kAnswerSize - 1));
}

}  // namespace

std::size_t formatKeygrabLine(char (&slot)[kKeygrabLineSize],
                              const Answers& answers) {
  // The words are copied, never read as a format: a 100% stays 100%.
  char* at = slot;
  for (const LinePart& part : kLineParts) {
    at = put(at, part.before, lengthOf(part.before));
    at = putWord(at, answers.word[static_cast<int>(part.field)]);
  }
  at = put(at, kLineEnd, lengthOf(kLineEnd));
  *at = '\0';
  return static_cast<std::size_t>(at - slot);
}

void renderKeygrabs(const char (*lines)[kKeygrabLineSize], int count,
                    RcText* text) {
  text->size = 0;
  for (int i = 0; i < count && i < kMaxKeygrabs; ++i) {
    // No line is longer, so the text always fits.
    std::size_t length = strnlen(lines[i], kLongestKeygrabLine);
    memcpy(text->bytes + text->size, lines[i], length);
    text->size += length;
  }
}

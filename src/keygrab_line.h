// The key-grab line: KeyToGrab(key), WithModifier(modifier),
// WithAction(action) and a newline, one for each entry; the table of such
// lines that a run records; and the file's text made from that table.
// This is the one place that knows the line's format: the dialogue fills
// answers, the write phase takes bytes.

#ifndef ZORVES_KEYGRAB_LINE_H_
#define ZORVES_KEYGRAB_LINE_H_

#include <cstddef>

// An answer: a word of at most kAnswerSize - 1 bytes and its NUL.
constexpr std::size_t kAnswerSize = 80;

// The most entries one run records: the table's number of slots.
constexpr int kMaxKeygrabs = 20;

// One slot of the table: a line and its NUL.
constexpr std::size_t kKeygrabLineSize = 1025;

// The parts of a line that an answer fills, in the order of the line.
// A new part is one value here and one row of kLineParts below (and a
// question that asks for it).
enum class Field { kKey, kModifier, kAction, kCount };

constexpr int kFields = static_cast<int>(Field::kCount);

// One entry's answers, each a NUL-terminated word, by Field.
struct Answers {
  char word[kFields][kAnswerSize];
};

// The line: for each field in turn, its fixed text and then its word;
// after the last word, kLineEnd.
struct LinePart {
  const char* before;
  Field field;
};

constexpr LinePart kLineParts[] = {
    {"KeyToGrab(", Field::kKey},
    {"), WithModifier(", Field::kModifier},
    {"), WithAction(", Field::kAction},
};
constexpr char kLineEnd[] = ")\n";

static_assert(sizeof kLineParts / sizeof kLineParts[0] == kFields,
              "each field has its place in the line");

constexpr std::size_t lengthOf(const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0')
    ++length;
  return length;
}

// The part of a line that is not the words, newline included.
constexpr std::size_t fixedLength() {
  std::size_t length = lengthOf(kLineEnd);
  // std::accumulate is constexpr only from C++20.
  for (const LinePart& part : kLineParts)
    length += lengthOf(part.before);  // cppcheck-suppress useStlAlgorithm
  return length;
}

constexpr std::size_t kKeygrabFixedLength = fixedLength();

// The longest line: every word of the longest length.
constexpr std::size_t kLongestKeygrabLine =
    kKeygrabFixedLength + kFields * (kAnswerSize - 1);
static_assert(kLongestKeygrabLine < kKeygrabLineSize,
              "a key-grab line of the longest answers must fit its slot");

// Fills |slot| with the line for |answers|, newline and NUL included, and
// returns its length. The words go in verbatim, each up to its NUL or
// kAnswerSize - 1 bytes, so the line always fits.
std::size_t formatKeygrabLine(char (&slot)[kKeygrabLineSize],
                              const Answers& answers);

// The file's text: the recorded lines in order, and nothing else.
struct RcText {
  char bytes[kMaxKeygrabs * kLongestKeygrabLine];
  std::size_t size;
};

// Puts lines[0] .. lines[count - 1] in |text|; count is at most
// kMaxKeygrabs, and each slot holds a line that formatKeygrabLine made.
void renderKeygrabs(const char (*lines)[kKeygrabLineSize], int count,
                    RcText* text);

#endif  // ZORVES_KEYGRAB_LINE_H_

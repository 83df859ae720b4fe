#include "keygrab_line.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

// One word for each part of the line, in the order of Field.
using Words = std::array<std::string, kFields>;

// The line for |words|, each put in an answer buffer as the dialogue
// reads it; |length| gets what the builder says it wrote.
std::string lineFor(const Words& words, size_t* length) {
  Answers answers = {};
  for (int i = 0; i < kFields; ++i)
    memcpy(answers.word[i], words[i].data(),
           std::min(words[i].size(), kAnswerSize));
  char slot[kKeygrabLineSize];
  memset(slot, 'x', sizeof slot);
  *length = formatKeygrabLine(slot, answers);
  return std::string(slot, strnlen(slot, sizeof slot));
}

TEST(KeygrabLine, PutsTheWordsInVerbatim) {
  std::string longest(kAnswerSize - 1, 'w');
  struct Case {
    Words words;
    std::string line;
  } const cases[] = {
      {{"Up", "Control", "NextWorkspace"},
       "KeyToGrab(Up), WithModifier(Control), WithAction(NextWorkspace)\n"},
      // Percent signs are text, not conversions.
      {{"100%", "%%", "%s%n"},
       "KeyToGrab(100%), WithModifier(%%), WithAction(%s%n)\n"},
      {{"r", "Shift+Mod1", "Frobnicate"},
       "KeyToGrab(r), WithModifier(Shift+Mod1), WithAction(Frobnicate)\n"},
      // Words of 79 make the longest line: 42 + 3 * 79 characters.
      {{longest, longest, longest},
       "KeyToGrab(" + longest + "), WithModifier(" + longest +
           "), WithAction(" + longest + ")\n"},
      // A buffer filled to its last byte, with no NUL, still gives a
      // whole line: the word stops at the answer's bound.
      {{longest + "X", "M", longest + "Y"},
       "KeyToGrab(" + longest + "), WithModifier(M), WithAction(" + longest +
           ")\n"},
  };
  for (const Case& c : cases) {
    size_t length = 0;
    EXPECT_EQ(lineFor(c.words, &length), c.line);
    EXPECT_EQ(length, c.line.size());
  }
  EXPECT_EQ(cases[3].line.size(), kLongestKeygrabLine);
}

// The file's text is the recorded lines, joined with nothing between or
// after them, up to the full table of the longest lines.
TEST(KeygrabLine, RendersTheTableAsTheFilesText) {
  char lines[kMaxKeygrabs][kKeygrabLineSize];
  std::string longest(kAnswerSize - 1, 'w');
  std::string want;
  for (int i = 0; i < kMaxKeygrabs; ++i) {
    size_t length = 0;
    Words words;
    words.fill(longest);
    std::string line = lineFor(words, &length);
    memcpy(lines[i], line.c_str(), line.size() + 1);
    want += line;
  }
  RcText text;
  text.size = 1;
  renderKeygrabs(lines, 0, &text);
  EXPECT_EQ(text.size, 0U);
  renderKeygrabs(lines, 2, &text);
  EXPECT_EQ(std::string(text.bytes, text.size),
            want.substr(0, 2 * kLongestKeygrabLine));
  renderKeygrabs(lines, kMaxKeygrabs, &text);
  EXPECT_EQ(text.size, sizeof text.bytes);
  EXPECT_EQ(std::string(text.bytes, text.size), want);
}

}  // namespace

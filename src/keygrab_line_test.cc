#include "keygrab_line.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

// The line for three words, each put in an answer buffer as the dialogue
// reads it; |length| gets what the builder says it wrote.
std::string lineFor(const std::string& key, const std::string& modifier,
                    const std::string& action, size_t* length) {
  Answers answers = {};
  const std::string* words[] = {&key, &modifier, &action};
  for (int i = 0; i < kFields; ++i)
    memcpy(answers.word[i], words[i]->data(),
           std::min(words[i]->size(), kAnswerSize));
  char slot[kKeygrabLineSize];
  memset(slot, 'x', sizeof slot);
  *length = formatKeygrabLine(slot, answers);
  return std::string(slot, strnlen(slot, sizeof slot));
}

TEST(KeygrabLine, PutsTheWordsInVerbatim) {
  std::string longest(kAnswerSize - 1, 'w');
  struct Case {
    std::string key;
    std::string modifier;
    std::string action;
    std::string line;
  } const cases[] = {
      {"Up", "Control", "NextWorkspace",
       "KeyToGrab(Up), WithModifier(Control), WithAction(NextWorkspace)\n"},
      // Percent signs are text, not conversions.
      {"100%", "%%", "%s%n",
       "KeyToGrab(100%), WithModifier(%%), WithAction(%s%n)\n"},
      {"r", "Shift+Mod1", "Frobnicate",
       "KeyToGrab(r), WithModifier(Shift+Mod1), WithAction(Frobnicate)\n"},
      // Three words of 79 make the longest line: 42 + 3 * 79 characters.
      {longest, longest, longest,
       "KeyToGrab(" + longest + "), WithModifier(" + longest +
           "), WithAction(" + longest + ")\n"},
      // A buffer filled to its last byte, with no NUL, still gives a
      // whole line: the word stops at the answer's bound.
      {longest + "X", "M", longest + "Y",
       "KeyToGrab(" + longest + "), WithModifier(M), WithAction(" + longest +
           ")\n"},
  };
  for (const Case& c : cases) {
    size_t length = 0;
    EXPECT_EQ(lineFor(c.key, c.modifier, c.action, &length), c.line);
    EXPECT_EQ(length, c.line.size());
  }
  EXPECT_EQ(cases[3].line.size(), kLongestKeygrabLine);
  EXPECT_EQ(kLongestKeygrabLine, 279U);
}

// The file's text is the recorded lines, joined with nothing between or
// after them, up to the full table of the longest lines.
TEST(KeygrabLine, RendersTheTableAsTheFilesText) {
  char lines[kMaxKeygrabs][kKeygrabLineSize];
  std::string longest(kAnswerSize - 1, 'w');
  std::string want;
  for (int i = 0; i < kMaxKeygrabs; ++i) {
    size_t length = 0;
    std::string line = lineFor(longest, longest, longest, &length);
    memcpy(lines[i], line.c_str(), line.size() + 1);
    want += line;
  }
  RcText text;
  text.size = 1;
  renderKeygrabs(lines, 0, &text);
  EXPECT_EQ(text.size, 0U);
  renderKeygrabs(lines, 2, &text);
  EXPECT_EQ(std::string(text.bytes, text.size), want.substr(0, 2 * 279));
  renderKeygrabs(lines, kMaxKeygrabs, &text);
  EXPECT_EQ(text.size, sizeof text.bytes);
  EXPECT_EQ(std::string(text.bytes, text.size), want);
}

}  // namespace

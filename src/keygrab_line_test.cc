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
  char answers[3][kAnswerSize] = {};
  const std::string* words[] = {&key, &modifier, &action};
  for (int i = 0; i < 3; ++i)
    memcpy(answers[i], words[i]->data(),
           std::min(words[i]->size(), kAnswerSize));
  char slot[kKeygrabLineSize];
  memset(slot, 'x', sizeof slot);
  *length = formatKeygrabLine(slot, answers[0], answers[1], answers[2]);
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

}  // namespace

/*
 * Drives readWord over whole inputs, checking each successive call's status and buffer. One test
 * uses real temporary files. Another feeds the same text through a FaultStream set, case by case,
 * to hand out bytes in chunks, report would-block, or fail, showing which failures are waited out
 * and which end the word. A last test checks the byte after a word is left for the next reader.
 */
#include "read_word.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dialogue.h"
#include "fault_stream.h"
#include "keygrab_line.h"
#include "test_util.h"

namespace {

// One expected read: its status and what the buffer holds, taken as a C string.
struct Word {
  WordStatus status;
  std::string word;
};

TEST(ReadWord, SplitsOnWhiteSpaceAndBoundsEachWord) {
  // max is the longest word that fits with its NUL. max + "a" is one byte longer, so it gives
  // kTooLong, still keeping max.
  std::string max(kAnswerSize - 1, 'a');
  // A 1 MiB word keeps only kAnswerSize - 1 bytes and is passed over to its end, so the following
  // "x" is still read as its own word.
  std::string huge(1 << 20, 'b');
  struct Case {
    std::string input;
    std::vector<Word> words;  // what successive reads give, kEnd last
  } const cases[] = {
      {"", {{WordStatus::kEnd, ""}}},
      {" \t\r\n\v\f\n", {{WordStatus::kEnd, ""}}},
      {"  Up\n\n\tControl Next%s\r\n",
       {{WordStatus::kOk, "Up"},
        {WordStatus::kOk, "Control"},
        {WordStatus::kOk, "Next%s"},
        {WordStatus::kEnd, ""}}},
      // A word may end at the end of input without a newline.
      {"Up", {{WordStatus::kOk, "Up"}, {WordStatus::kEnd, ""}}},
      {max + " " + max + "a x",
       {{WordStatus::kOk, max},
        {WordStatus::kTooLong, max},
        {WordStatus::kOk, "x"},
        {WordStatus::kEnd, ""}}},
      {huge + "\nx",
       {{WordStatus::kTooLong, std::string(kAnswerSize - 1, 'b')},
        {WordStatus::kOk, "x"}}},
      // A NUL byte anywhere in a word: its first byte, inside, its last.
      {std::string("\0ab c", 5),
       {{WordStatus::kHasNul, ""}, {WordStatus::kOk, "c"}}},
      {std::string("a\0b c", 5),
       {{WordStatus::kHasNul, "a"}, {WordStatus::kOk, "c"}}},
      {std::string("ab\0 c", 5),
       {{WordStatus::kHasNul, "ab"}, {WordStatus::kOk, "c"}}},
      {std::string("ab\0", 3), {{WordStatus::kHasNul, "ab"}}},
      // Control bytes other than white space make a word that cannot be
      // recorded; the word is still read to its end.
      {"\x1b[A Con\x7ftrol \x01 x",
       {{WordStatus::kHasControl, "\x1b[A"},
        {WordStatus::kHasControl, "Con\x7ftrol"},
        {WordStatus::kHasControl, "\x01"},
        {WordStatus::kOk, "x"}}},
      // Bytes beyond ASCII are part of the word, never white space.
      {"\xc3\xa9t\xa0\xe9 y",
       {{WordStatus::kOk, "\xc3\xa9t\xa0\xe9"}, {WordStatus::kOk, "y"}}},
  };
  for (const Case& c : cases) {
    InputWith input(c.input);
    Input* in = input.get();
    for (const Word& expected : c.words) {
      char word[kAnswerSize];
      // Filling the buffer with 'z' shows readWord clears it: kEnd must leave "", and a short word
      // must end in a NUL.
      memset(word, 'z', sizeof word);
      EXPECT_EQ(readWord(in, word, sizeof word), expected.status)
          << expected.word;
      // std::string(word) stops at the first NUL, so "a\0b" compares as "a" and "\0ab" as "".
      EXPECT_EQ(std::string(word), expected.word);
    }
  }
}

TEST(ReadWord, WaitsOutWouldBlockButNeverTakesACutWord) {
  // Twenty bytes: blanks at offsets 0, 1, 4 and 18; "Up" at 2, "NextWorkspace" at 5 to 17, "q" at
  // 19.
  const char input[] = "  Up NextWorkspace q";
  constexpr size_t kNever = FaultStream::kNever;
  struct Case {
    const char* name;
    size_t chunk;
    size_t errorAt;
    std::vector<size_t> blockAt;
    std::vector<Word> words;
  } const cases[] = {
      {"reads that end inside words",
       3,
       kNever,
       {},
       {{WordStatus::kOk, "Up"},
        {WordStatus::kOk, "NextWorkspace"},
        {WordStatus::kOk, "q"},
        {WordStatus::kEnd, ""}}},
      {"would-block in white space and inside words",
       1,
       kNever,
       {0, 1, 9, 9},
       {{WordStatus::kOk, "Up"},
        {WordStatus::kOk, "NextWorkspace"},
        {WordStatus::kOk, "q"},
        {WordStatus::kEnd, ""}}},
      {"an error inside a word",
       4,
       9,
       {},
       {{WordStatus::kOk, "Up"}, {WordStatus::kError, "Next"}}},
      {"an error before the first word", 4, 1, {}, {{WordStatus::kError, ""}}},
      {"an error where the white space after a word would be",
       4,
       4,
       {},
       {{WordStatus::kError, "Up"}}},
      {"an error instead of the end of input",
       4096,
       sizeof input - 1,
       {},
       {{WordStatus::kOk, "Up"},
        {WordStatus::kOk, "NextWorkspace"},
        {WordStatus::kError, "q"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultStream stream;
    stream.data = input;
    // The string's NUL is left out, so offset 20 is where the end of input falls.
    stream.size = sizeof input - 1;
    stream.chunk = c.chunk;
    stream.errorAt = c.errorAt;
    for (size_t at : c.blockAt)
      stream.blockAt[stream.blocks++] = at;
    Input input;
    initFaultInput(&input, &stream);
    Input* in = &input;
    for (const Word& expected : c.words) {
      char word[kAnswerSize];
      // Cleared so the EIO checked below can only have come from this call.
      errno = 0;
      EXPECT_EQ(readWord(in, word, sizeof word), expected.status)
          << expected.word;
      // What a failed read left in the buffer is never used; only its
      // reason is.
      if (expected.status == WordStatus::kError)
        EXPECT_EQ(errno, EIO);
      else
        EXPECT_EQ(std::string(word), expected.word);
    }
    // Each would-block listed in blockAt must have been handed out, or the case never exercised
    // the wait.
    EXPECT_EQ(stream.blocksGiven, stream.blocks);
  }
}

TEST(ReadWord, LeavesTheWhiteSpaceAfterTheWordUnread) {
  InputWith input("Up\nDown");
  char word[kAnswerSize];
  ASSERT_EQ(readWord(input.get(), word, sizeof word), WordStatus::kOk);
  // The newline that ended "Up" was given back, not consumed.
  EXPECT_EQ(inputByte(input.get()), '\n');
}

}  // namespace

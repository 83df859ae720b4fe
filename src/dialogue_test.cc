#include "dialogue.h"

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fault_stream.h"
#include "test_util.h"

namespace {

// How often |text| occurs in |haystack|.
int count(const std::string& haystack, const std::string& text) {
  int n = 0;
  for (size_t at = haystack.find(text); at != std::string::npos;
       at = haystack.find(text, at + 1))
    ++n;
  return n;
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() &&
         text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string line(const std::string& key, const std::string& modifier,
                 const std::string& action) {
  return "KeyToGrab(" + key + "), WithModifier(" + modifier + "), WithAction(" +
         action + ")\n";
}

struct Word {
  WordStatus status;
  std::string word;
};

TEST(ReadWord, SplitsOnWhiteSpaceAndBoundsEachWord) {
  std::string max(kAnswerSize - 1, 'a');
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
      {std::string("a\0b c", 5),
       {{WordStatus::kHasNul, "a"}, {WordStatus::kOk, "c"}}},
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
    FILE* in = streamWith(c.input);
    for (const Word& expected : c.words) {
      char word[kAnswerSize];
      memset(word, 'z', sizeof word);
      EXPECT_EQ(readWord(in, word), expected.status) << expected.word;
      EXPECT_EQ(std::string(word), expected.word);
    }
    fclose(in);
  }
}

TEST(ReadWord, WaitsOutWouldBlockButNeverTakesACutWord) {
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
    stream.size = sizeof input - 1;
    stream.chunk = c.chunk;
    stream.errorAt = c.errorAt;
    for (size_t at : c.blockAt)
      stream.blockAt[stream.blocks++] = at;
    FILE* in = openFaultStream(&stream);
    ASSERT_NE(in, nullptr);
    for (const Word& expected : c.words) {
      char word[kAnswerSize];
      errno = 0;
      EXPECT_EQ(readWord(in, word), expected.status) << expected.word;
      // What a failed read left in the buffer is never used; only its
      // reason is.
      if (expected.status == WordStatus::kError)
        EXPECT_EQ(errno, EIO);
      else
        EXPECT_EQ(std::string(word), expected.word);
    }
    EXPECT_EQ(stream.blocksGiven, stream.blocks);
    fclose(in);
  }
}

TEST(ReadWord, LeavesTheWhiteSpaceAfterTheWordUnread) {
  FILE* in = streamWith("Up\nDown");
  char word[kAnswerSize];
  ASSERT_EQ(readWord(in, word), WordStatus::kOk);
  EXPECT_EQ(getc(in), '\n');
  fclose(in);
}

const char kQuit[] = "Okay, thanks for playing. g'bye.\n";
const char kKeyEnd[] = "or 'Q' to quit.  : ";
const char kModifierEnd[] = "etc.).   : ";
const char kActionEnd[] = "VerticalDecrement)           : ";

// One dialogue driven in-process, and all that it should leave behind.
struct Case {
  const char* name;
  std::string input;
  int result;
  std::string file;  // the file's contents; empty when none may be written
  int keyPrompts;
  int modifierPrompts;
  int actionPrompts;
  int complaints;      // lines on the error stream
  std::string outEnd;  // how standard output ends; @ stands for the path
};

std::vector<Case> dialogueCases() {
  const std::string ok = "opened file ->@<- for writing successfully.\n";
  const std::string w80(kAnswerSize, 'w');
  const std::string w79(kAnswerSize - 1, 'w');
  const std::string up = line("Up", "Control", "NextWorkspace");
  std::string twentyOne;
  std::string twenty;
  for (int i = 1; i <= 21; ++i) {
    std::string key = "F" + std::to_string(i);
    twentyOne += key + " Mod4 Close\n";
    if (i <= 20)
      twenty += line(key, "Mod4", "Close");
  }
  return {
      {"quit at once", "q\n", kResultNothing, "", 1, 0, 0, 0,
       kKeyEnd + std::string(kQuit)},
      {"any word starting with Q quits", "Quote\n", kResultNothing, "", 1, 0, 0,
       0, kKeyEnd + std::string(kQuit)},
      {"one entry", "Up\nControl\nNextWorkspace\nq\n", kResultWritten, up, 2, 1,
       1, 0, kKeyEnd + std::string(kQuit) + ok},
      {"three words on one line", "Up Control NextWorkspace q", kResultWritten,
       up, 2, 1, 1, 0, kQuit + ok},
      {"q is a word like any other after the key", "Up q quit\nq\n",
       kResultWritten, line("Up", "q", "quit"), 2, 1, 1, 0, kQuit + ok},
      {"words go in verbatim",
       "100% %%s %n%s%d\n\xc3\xa9 Mod1 Frobnicate\naq \\ )(\nq\n",
       kResultWritten,
       line("100%", "%%s", "%n%s%d") + line("\xc3\xa9", "Mod1", "Frobnicate") +
           line("aq", "\\", ")("),
       4, 3, 3, 0, kQuit + ok},
      {"end of input at the first prompt", "", kResultNothing, "", 1, 0, 0, 0,
       kKeyEnd + std::string("\n") + kQuit},
      {"blank lines then end of input", "\n\n \t\n", kResultNothing, "", 1, 0,
       0, 0, kKeyEnd + std::string("\n") + kQuit},
      {"end of input at the modifier prompt", "Up", kResultNothing, "", 1, 1, 0,
       0, kModifierEnd + std::string("\n") + kQuit},
      {"end of input keeps the entries before it",
       "Up Control NextWorkspace\nDown Mod1\n", kResultWritten, up, 2, 2, 2, 0,
       kActionEnd + std::string("\n") + kQuit + ok},
      {"too long at the key prompt", w80 + "\nUp Control NextWorkspace q",
       kResultWritten, up, 3, 1, 1, 1, kQuit + ok},
      {"too long at the modifier prompt",
       "Up " + w80 + " Control NextWorkspace q", kResultWritten, up, 2, 2, 1, 1,
       kQuit + ok},
      {"too long at the action prompt",
       "Up Control " + w80 + " NextWorkspace q", kResultWritten, up, 2, 1, 2, 1,
       kQuit + ok},
      {"a megabyte at every prompt",
       std::string(1 << 20, 'k') + " Up " + std::string(1 << 20, 'm') +
           " Control " + std::string(1 << 20, 'a') + " NextWorkspace q",
       kResultWritten, up, 3, 2, 2, 3, kQuit + ok},
      {"79 characters fit", w79 + " " + w79 + " " + w79 + " q", kResultWritten,
       line(w79, w79, w79), 2, 1, 1, 0, kQuit + ok},
      {"a long word starting with q still quits", "q" + w80 + w80,
       kResultNothing, "", 1, 0, 0, 0, kKeyEnd + std::string(kQuit)},
      {"control bytes are refused",
       "\x1b[A Up \x1b[B\x7f Control NextWorkspace q", kResultWritten, up, 3, 2,
       1, 2, kQuit + ok},
      {"a NUL byte is never cut into the file",
       std::string("Up Con\0trol Control NextWorkspace q", 35), kResultWritten,
       up, 2, 2, 1, 1, kQuit + ok},
      {"twenty entries end the dialogue at once", twentyOne, kResultWritten,
       twenty, 20, 20, 20, 0, kActionEnd + ok},
  };
}

TEST(Dialogue, Cases) {
  for (const Case& c : dialogueCases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string path = dir.path(".zorvesrc");
    FILE* in = streamWith(c.input);
    FILE* out = tmpfile();
    FILE* err = tmpfile();
    EXPECT_EQ(runKeygrabDialogue(in, out, err, path.c_str()), c.result);
    fclose(in);
    std::string outText = drain(out);
    std::string errText = drain(err);

    std::string contents;
    bool written = readFile(path, &contents);
    EXPECT_EQ(written, !c.file.empty());
    if (written) {
      EXPECT_EQ(contents, c.file);
    }

    EXPECT_EQ(count(outText, "Enter Key to Grab"), c.keyPrompts);
    EXPECT_EQ(count(outText, "Enter Modifier name"), c.modifierPrompts);
    EXPECT_EQ(count(outText, "Enter action to perform"), c.actionPrompts);
    std::string outEnd = c.outEnd;
    if (size_t at = outEnd.find('@'); at != std::string::npos)
      outEnd.replace(at, 1, path);
    EXPECT_TRUE(endsWith(outText, outEnd))
        << outText.substr(outText.size() > 300 ? outText.size() - 300 : 0);

    // Each complaint is one short line that never echoes the word.
    EXPECT_EQ(count(errText, "\n"), c.complaints) << errText;
    EXPECT_EQ(count(errText, "zorves: "), c.complaints) << errText;
    EXPECT_LT(errText.size(), 100U * c.complaints + 1);
  }
}

TEST(Dialogue, AFailedReadRecordsNothing) {
  const std::string input = "Up Control NextWorkspace\nDown Mod1 Prev q\n";
  const std::string failed =
      "zorves: I couldn't read your answer (Input/output error); I wrote "
      "nothing, sorry.\n";
  struct Case {
    const char* name;
    size_t errorAt;
    size_t chunk;
    int result;
    std::string err;
  } const cases[] = {
      {"at the first prompt", 0, 4096, kResultFailed, failed},
      {"with an entry recorded, inside a word", 38, 4, kResultFailed, failed},
      {"right after the last action", input.size() - 3, 4096, kResultFailed,
       failed},
      {"after the quit: never read", input.size(), 4096, kResultWritten, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string path = dir.path(".zorvesrc");
    writeFile(path, "OLD\n");
    FaultStream stream;
    stream.data = input.data();
    stream.size = input.size();
    stream.chunk = c.chunk;
    stream.errorAt = c.errorAt;
    FILE* in = openFaultStream(&stream);
    FILE* out = tmpfile();
    FILE* err = tmpfile();
    EXPECT_EQ(runKeygrabDialogue(in, out, err, path.c_str()), c.result);
    fclose(in);
    std::string outText = drain(out);
    EXPECT_EQ(drain(err), c.err);
    std::string contents;
    ASSERT_TRUE(readFile(path, &contents));
    if (c.result == kResultFailed) {
      EXPECT_EQ(contents, "OLD\n");
      // The open prompt's line is ended; nothing else follows it.
      EXPECT_TRUE(endsWith(outText, ": \n")) << outText;
    } else {
      EXPECT_EQ(contents, line("Up", "Control", "NextWorkspace") +
                              line("Down", "Mod1", "Prev"));
    }
  }
}

TEST(Dialogue, BannerLinesAreFramedTo78Characters) {
  FILE* in = streamWith("q");
  FILE* out = tmpfile();
  runKeygrabDialogue(in, out, stderr, "/nonexistent/.zorvesrc");
  fclose(in);
  std::string text = drain(out);
  std::string banner = text.substr(0, text.find("\n\n   ---"));
  std::vector<std::string> lines;
  for (size_t start = 0, end; start <= banner.size(); start = end + 1) {
    end = banner.find('\n', start);
    if (end == std::string::npos)
      end = banner.size();
    lines.push_back(banner.substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), 9U);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i == 4) {
      EXPECT_EQ(lines[i], "");
      continue;
    }
    EXPECT_EQ(lines[i].size(), 78U) << lines[i];
    EXPECT_EQ(lines[i].substr(0, 3), "-[ ");
    EXPECT_EQ(lines[i].substr(75), " ]-");
  }
}

}  // namespace

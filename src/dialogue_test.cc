#include "dialogue.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exit_status.h"
#include "fault_stream.h"
#include "keygrab_line.h"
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

const char kQuit[] = "Okay, thanks for playing. g'bye.\n";
const char kKeyEnd[] = "or 'Q' to quit.  : ";
const char kModifierEnd[] = "etc.).   : ";
const char kActionEnd[] = "VerticalDecrement)           : ";

// How often each prompt was written.
struct Prompts {
  int key = 0;
  int modifier = 0;
  int action = 0;
};

// One dialogue driven in-process, and all that it should leave behind.
struct Case {
  const char* name;
  std::string input;
  int result;
  std::string file = "";  // its contents; empty when none may be written
  Prompts prompts;
  int complaints = 0;  // lines on the error stream
  std::string outEnd;  // how standard output ends; @ stands for the path
};

std::vector<Case> dialogueCases() {
  const std::string ok = "opened file ->@<- for writing successfully.\n";
  const std::string quit = kQuit;
  const std::string w80(kAnswerSize, 'w');
  const std::string w79(kAnswerSize - 1, 'w');
  const std::string up = line("Up", "Control", "NextWorkspace");
  std::string twentyIn;
  std::string twenty;
  for (int i = 1; i <= 20; ++i) {
    std::string key = "F";
    key += std::to_string(i);  // "F" + ... trips a false -Wrestrict in g++ 12
    twentyIn += key + " Mod4 Close\n";
    twenty += line(key, "Mod4", "Close");
  }
  return {
      {.name = "quit at once",
       .input = "q\n",
       .result = kResultNothing,
       .prompts = {.key = 1},
       .outEnd = kKeyEnd + quit},
      {.name = "any word starting with Q quits",
       .input = "Quote\n",
       .result = kResultNothing,
       .prompts = {.key = 1},
       .outEnd = kKeyEnd + quit},
      {.name = "one entry",
       .input = "Up\nControl\nNextWorkspace\nq\n",
       .result = kResultWritten,
       .file = up,
       .prompts = {.key = 2, .modifier = 1, .action = 1},
       .outEnd = kKeyEnd + quit + ok},
      {.name = "three words on one line",
       .input = "Up Control NextWorkspace q",
       .result = kResultWritten,
       .file = up,
       .prompts = {.key = 2, .modifier = 1, .action = 1},
       .outEnd = quit + ok},
      {.name = "q is a word like any other after the key",
       .input = "Up q quit\nq\n",
       .result = kResultWritten,
       .file = line("Up", "q", "quit"),
       .prompts = {.key = 2, .modifier = 1, .action = 1},
       .outEnd = quit + ok},
      {.name = "words go in verbatim",
       .input = "100% %%s %n%s%d\n\xc3\xa9 Mod1 Frobnicate\naq \\ )(\nq\n",
       .result = kResultWritten,
       .file = line("100%", "%%s", "%n%s%d") +
               line("\xc3\xa9", "Mod1", "Frobnicate") + line("aq", "\\", ")("),
       .prompts = {.key = 4, .modifier = 3, .action = 3},
       .outEnd = quit + ok},
      {.name = "end of input at the first prompt",
       .input = "",
       .result = kResultNothing,
       .prompts = {.key = 1},
       .outEnd = kKeyEnd + ("\n" + quit)},
      {.name = "blank lines then end of input",
       .input = "\n\n \t\n",
       .result = kResultNothing,
       .prompts = {.key = 1},
       .outEnd = kKeyEnd + ("\n" + quit)},
      {.name = "end of input at the modifier prompt",
       .input = "Up",
       .result = kResultNothing,
       .prompts = {.key = 1, .modifier = 1},
       .complaints = 1,  // the cut entry was left out
       .outEnd = kModifierEnd + ("\n" + quit)},
      {.name = "end of input keeps the entries before it",
       .input = "Up Control NextWorkspace\nDown Mod1\n",
       .result = kResultWritten,
       .file = up,
       .prompts = {.key = 2, .modifier = 2, .action = 2},
       .complaints = 1,  // the cut entry was left out
       .outEnd = kActionEnd + ("\n" + quit) + ok},
      {.name = "too long at the key prompt",
       .input = w80 + "\nUp Control NextWorkspace q",
       .result = kResultWritten,
       .file = up,
       .prompts = {.key = 3, .modifier = 1, .action = 1},
       .complaints = 1,
       .outEnd = quit + ok},
      {.name = "too long at the modifier prompt",
       .input = "Up " + w80 + " Control NextWorkspace q",
       .result = kResultWritten,
       .file = up,
       .prompts = {.key = 2, .modifier = 2, .action = 1},
       .complaints = 1,
       .outEnd = quit + ok},
      {.name = "too long at the action prompt",
       .input = "Up Control " + w80 + " NextWorkspace q",
       .result = kResultWritten,
       .file = up,
       .prompts = {.key = 2, .modifier = 1, .action = 2},
       .complaints = 1,
       .outEnd = quit + ok},
      {.name = "a megabyte at every prompt",
       .input = std::string(1 << 20, 'k') + " Up " + std::string(1 << 20, 'm') +
                " Control " + std::string(1 << 20, 'a') + " NextWorkspace q",
       .result = kResultWritten,
       .file = up,
       .prompts = {.key = 3, .modifier = 2, .action = 2},
       .complaints = 3,
       .outEnd = quit + ok},
      {.name = "the longest answers fit",
       .input = w79 + " " + w79 + " " + w79 + " q",
       .result = kResultWritten,
       .file = line(w79, w79, w79),
       .prompts = {.key = 2, .modifier = 1, .action = 1},
       .outEnd = quit + ok},
      {.name = "a long word starting with q still quits",
       .input = "q" + w80 + w80,
       .result = kResultNothing,
       .prompts = {.key = 1},
       .outEnd = kKeyEnd + quit},
      // Only the key prompt takes a q word as a quit: elsewhere it is a
      // word like any other, refused for what is wrong with it.
      {.name = "too long and starting with q at the modifier prompt",
       .input = "Up q" + w80 + " Control NextWorkspace q",
       .result = kResultWritten,
       .file = up,
       .prompts = {.key = 2, .modifier = 2, .action = 1},
       .complaints = 1,
       .outEnd = quit + ok},
      {.name = "a control byte after a Q at the action prompt",
       .input = "Up Control Q\x1b[A NextWorkspace q",
       .result = kResultWritten,
       .file = up,
       .prompts = {.key = 2, .modifier = 1, .action = 2},
       .complaints = 1,
       .outEnd = quit + ok},
      {.name = "a NUL byte after a q at the modifier prompt",
       .input = std::string("Up q\0 Control NextWorkspace q", 29),
       .result = kResultWritten,
       .file = up,
       .prompts = {.key = 2, .modifier = 2, .action = 1},
       .complaints = 1,
       .outEnd = quit + ok},
      {.name = "control bytes are refused",
       .input = "\x1b[A Up \x1b[B\x7f Control NextWorkspace q",
       .result = kResultWritten,
       .file = up,
       .prompts = {.key = 3, .modifier = 2, .action = 1},
       .complaints = 2,
       .outEnd = quit + ok},
      {.name = "a NUL byte is never cut into the file",
       .input = std::string("Up Con\0trol Control NextWorkspace q", 35),
       .result = kResultWritten,
       .file = up,
       .prompts = {.key = 2, .modifier = 2, .action = 1},
       .complaints = 1,
       .outEnd = quit + ok},
      {.name = "twenty entries end the dialogue at once",
       .input = twentyIn + "F21 Mod4 Close\n",
       .result = kResultWritten,
       .file = twenty,
       .prompts = {.key = 20, .modifier = 20, .action = 20},
       .complaints = 1,  // the 21st was given, and left unread
       .outEnd = kActionEnd + ok},
      {.name = "twenty entries and nothing more",
       .input = twentyIn,
       .result = kResultWritten,
       .file = twenty,
       .prompts = {.key = 20, .modifier = 20, .action = 20},
       .outEnd = kActionEnd + ok},
      {.name = "twenty entries and a quit that is not needed",
       .input = twentyIn + "  quit \n\n",
       .result = kResultWritten,
       .file = twenty,
       .prompts = {.key = 20, .modifier = 20, .action = 20},
       .outEnd = kActionEnd + ok},
      {.name = "twenty entries, a quit and more",
       .input = twentyIn + "q F21\n",
       .result = kResultWritten,
       .file = twenty,
       .prompts = {.key = 20, .modifier = 20, .action = 20},
       .complaints = 1,
       .outEnd = kActionEnd + ok},
      // Only one quit is not needed; a second is a word more.
      {.name = "twenty entries and two quits on a line",
       .input = twentyIn + "q quit\n",
       .result = kResultWritten,
       .file = twenty,
       .prompts = {.key = 20, .modifier = 20, .action = 20},
       .complaints = 1,
       .outEnd = kActionEnd + ok},
      {.name = "twenty entries and a quit on each of two lines",
       .input = twentyIn + "Q\nq\n",
       .result = kResultWritten,
       .file = twenty,
       .prompts = {.key = 20, .modifier = 20, .action = 20},
       .complaints = 1,
       .outEnd = kActionEnd + ok},
  };
}

TEST(Dialogue, Cases) {
  for (const Case& c : dialogueCases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string path = dir.path(".zorvesrc");
    InputWith in(c.input);
    FILE* out = tmpfile();
    FILE* err = tmpfile();
    EXPECT_EQ(runKeygrabDialogue(in.get(), out, err, path.c_str()), c.result);
    std::string outText = drain(out);
    std::string errText = drain(err);

    std::string contents;
    bool written = readFile(path, &contents);
    EXPECT_EQ(written, !c.file.empty());
    if (written) {
      EXPECT_EQ(contents, c.file);
    }

    EXPECT_EQ(count(outText, "Enter Key to Grab"), c.prompts.key);
    EXPECT_EQ(count(outText, "Enter Modifier name"), c.prompts.modifier);
    EXPECT_EQ(count(outText, "Enter action to perform"), c.prompts.action);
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

// An entry that the end of input cuts, after its key and before its
// action, is left out, and the user is told so after the outcome; an end
// of input at the key prompt cuts nothing.
TEST(Dialogue, AnEntryCutByTheEndOfInputIsToldOf) {
  const std::string cutOut =
      "zorves: your last entry had no action, so I left it out.\n";
  const std::string quit = kQuit;
  const std::string ok = "opened file ->@<- for writing successfully.\n";
  struct Case {
    const char* name;
    std::string input;
    int result;
    std::string end;  // of standard output and error together
  } const cases[] = {
      {"a key alone", "Up", kResultNothing, quit + cutOut},
      {"a key and a modifier", "Up Control\n", kResultNothing, quit + cutOut},
      {"a refused action, then the end", "Up Control \x1b", kResultNothing,
       quit + cutOut},
      {"after an entry", "Up Control NextWorkspace Down", kResultWritten,
       quit + ok + cutOut},
      {"at the key prompt", "Up Control NextWorkspace\n", kResultWritten,
       quit + ok},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string path = dir.path(".zorvesrc");
    InputWith in(c.input);
    FILE* both = tmpfile();
    EXPECT_EQ(runKeygrabDialogue(in.get(), both, both, path.c_str()), c.result);
    std::string text = drain(both);
    std::string end = c.end;
    if (size_t at = end.find('@'); at != std::string::npos)
      end.replace(at, 1, path);
    EXPECT_TRUE(endsWith(text, end)) << text;
    EXPECT_EQ(count(text, cutOut), count(end, cutOut)) << text;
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
    Input in;
    initFaultInput(&in, &stream);
    FILE* out = tmpfile();
    FILE* err = tmpfile();
    EXPECT_EQ(runKeygrabDialogue(&in, out, err, path.c_str()), c.result);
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

TEST(Dialogue, OutputThatCannotBeShownOrIsTheFileEndsIt) {
  const std::string lost =
      "zorves: I couldn't write to my standard output (No space left on "
      "device); I wrote nothing, sorry.\n";
  struct Case {
    const char* name;
    std::string input;
    bool outIsFile;  // standard output goes to the rc file, else /dev/full
    std::string err;
  } const cases[] = {
      {"a full device, entries pending", "Up Control NextWorkspace q", false,
       lost},
      {"a full device, nothing recorded", "q", false, lost},
      {"the rc file itself", "Up Control NextWorkspace q", true,
       "zorves: my standard output goes to @, the very file I write; send it "
       "elsewhere.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string path = dir.path(".zorvesrc");
    writeFile(path, "OLD\n");
    InputWith in(c.input);
    FILE* out = fopen(c.outIsFile ? path.c_str() : "/dev/full", "a");
    ASSERT_NE(out, nullptr);
    FILE* err = tmpfile();
    EXPECT_EQ(runKeygrabDialogue(in.get(), out, err, path.c_str()),
              kResultFailed);
    fclose(out);
    std::string want = c.err;
    if (size_t at = want.find('@'); at != std::string::npos)
      want.replace(at, 1, path);
    EXPECT_EQ(drain(err), want);
    std::string contents;
    ASSERT_TRUE(readFile(path, &contents));
    EXPECT_EQ(contents, "OLD\n");
  }
}

TEST(Dialogue, BannerLinesAreFramedTo78Characters) {
  InputWith in("q");
  FILE* out = tmpfile();
  runKeygrabDialogue(in.get(), out, stderr, "/nonexistent/.zorvesrc");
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

/*
 * Runs runKeygrabDialogue in-process on scripted input, with temporary files standing in for
 * standard output, standard error and the rc file, and checks what each run leaves behind: the
 * result code, the file's contents, how often each prompt was written, how standard output ends
 * and the lines on the error stream. Expected inputs and key-grab lines are built from the tests'
 * own question table, read once from tests/questions.txt, so entry(), entryAfter() and line() must
 * match kQuestions in count and order; the first test checks the count. The Cases table covers
 * quitting, end of input, refused words and the twenty-entry limit, and separate tests cover cut
 * entries, failing reads, failing output and the banner's framing.
 */
#include "dialogue.h"

#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dialogue_text.h"
#include "exit_status.h"
#include "fault_stream.h"
#include "keygrab_line.h"
#include "test_util.h"

namespace {

// How often |text| occurs in |haystack|.
int count(const std::string& haystack, const std::string& text) {
  // The search resumes one byte after each match, so overlapping matches all count: "aa" occurs
  // twice in "aaa".
  int n = 0;
  for (size_t at = haystack.find(text); at != std::string::npos;
       at = haystack.find(text, at + 1))
    ++n;
  return n;
}

// The size check comes first, so the start position given to compare never wraps below zero.
bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() &&
         text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A question of a round as the tests' table, tests/questions.txt, lists
// it: the part of the line that its answer fills, and the usual answer.
struct Asked {
  std::string part;
  std::string usual;
};

// Skips empty rows and rows starting with '#', and takes the first two whitespace-separated words
// of every other row. A row with one word leaves |usual| empty. A file that cannot be opened makes
// the first getline fail, so the table comes back empty and TheTestsTableHasEveryQuestion fails.
std::vector<Asked> readQuestions() {
  std::vector<Asked> table;
  std::ifstream file(ZORVES_QUESTIONS);
  for (std::string row; std::getline(file, row);) {
    if (row.empty() || row[0] == '#')
      continue;
    std::istringstream words(row);
    Asked asked;
    words >> asked.part >> asked.usual;
    table.push_back(asked);
  }
  return table;
}

const std::vector<Asked>& questions() {
  // A function-local static reads the file at the first call only; every helper below goes through
  // here.
  static const std::vector<Asked> table = readQuestions();
  return table;
}

// The answer to question |i| among |words|, or its usual one after them.
std::string answer(const std::vector<std::string>& words, size_t i) {
  // |i| must stay below questions().size(); every caller loops up to that size.
  return i < words.size() ? words[i] : questions()[i].usual;
}

// One round's answers on one line: |words| for the first questions, the
// usual answer for each after them.
std::string entry(const std::vector<std::string>& words = {}) {
  // Answers are joined by single spaces with no newline at the end, so callers add "\n" or " q"
  // themselves. With three questions, entry({"Up", "q", "quit"}) is "Up q quit".
  std::string text;
  for (size_t i = 0; i < questions().size(); ++i) {
    if (i > 0)
      text += ' ';
    text += answer(words, i);
  }
  return text;
}

// The usual entry, with |refused[i]| given before the answer to question
// i where it is not empty: a word that the prompt refuses, and asks again.
std::string entryAfter(const std::vector<std::string>& refused) {
  // Each refused word comes just before the usual answer to the same question, so the dialogue
  // rejects it and asks that question again. With three questions, entryAfter({"", w}) is "u0 w u1
  // u2", where ui are the usual answers. That extra prompt is what Prompts::again counts.
  std::string text;
  for (size_t i = 0; i < questions().size(); ++i) {
    if (i > 0)
      text += ' ';
    if (i < refused.size() && !refused[i].empty()) {
      text += refused[i];
      text += ' ';
    }
    text += questions()[i].usual;
  }
  return text;
}

// The key-grab line that entry(words) makes.
std::string line(const std::vector<std::string>& words = {}) {
  // Each answer is wrapped in its part's name and parentheses, the pieces are joined by ", ", and
  // a newline ends the line: "P0(a0), P1(a1), P2(a2)\n", where Pi comes from the table.
  std::string text;
  for (size_t i = 0; i < questions().size(); ++i) {
    if (i > 0)
      text += ", ";
    text += questions()[i].part;
    text += '(';
    text += answer(words, i);
    text += ')';
  }
  return text + "\n";
}

// The helpers build every entry from the table, while the dialogue asks kFields questions. A
// different count would make every expected line and prompt count wrong.
TEST(Dialogue, TheTestsTableHasEveryQuestion) {
  ASSERT_EQ(questions().size(), static_cast<size_t>(kFields))
      << "tests/questions.txt lists another number of questions";
}

// Written out literally rather than taken from kQuitMessage, so the test pins the exact wording.
const char kQuit[] = "Okay, thanks for playing. g'bye.\n";

// Question |i|'s prompt.
std::string prompt(int i) {
  // The prompt counts in Cases depend on each prompt's text appearing in the output only when that
  // question is asked.
  return kQuestions[i].prompt;
}

// A run that ends because the table is full ends its output with this prompt followed directly by
// the opened line, with no quit message between them.
const std::string kLastPrompt = prompt(kFields - 1);

// How often each prompt was written: every prompt once for each of
// |rounds| whole rounds; then the first |then| questions of a round that
// did not end; and question i |again[i]| times more, for the words that
// it refused.
struct Prompts {
  int rounds = 0;
  int then = 0;
  std::array<int, kFields> again = {};

  int of(int i) const {
    // For example, {.rounds = 1, .then = 1, .again = {0, 1}} expects prompt 0 twice (1 + 1),
    // prompt 1 twice (1 + 0 + 1) and prompt 2 once.
    return rounds + (i < then ? 1 : 0) + again[i];
  }
};

// The same word refused once at every prompt.
std::array<int, kFields> onceEach() {
  std::array<int, kFields> again;
  // A default-constructed std::array of int is left uninitialized, so every element is set
  // explicitly.
  again.fill(1);
  return again;
}

// One dialogue driven in-process, and all that it should leave behind.
struct Case {
  // Only the first '@' in |outEnd| is replaced by the run's path. An empty |file| means the test
  // expects that no file exists at all.
  const char* name;
  std::string input;
  int result;
  std::string file = "";  // its contents; empty when none may be written
  Prompts prompts;
  int complaints = 0;  // lines on the error stream
  std::string outEnd;  // how standard output ends; @ stands for the path
};

std::vector<Case> dialogueCases() {
  // The expected opened line mirrors writeOpenedLine, with '@' in place of the path. |w80| has
  // kAnswerSize bytes and is refused as too long, while |w79| is the longest word accepted.
  // |megabytes| puts a 1 MiB word of 'k' before every usual answer, so each prompt refuses once.
  // |oneALine| gives each answer on its own line, and |twenty| is the file that F1 to F20 produce.
  const std::string ok = "opened file ->@<- for writing successfully.\n";
  const std::string quit = kQuit;
  const std::string w80(kAnswerSize, 'w');
  const std::string w79(kAnswerSize - 1, 'w');
  const std::string up = line();
  std::string oneALine;
  std::string megabytes;
  std::vector<std::string> longest;
  for (size_t i = 0; i < questions().size(); ++i) {
    oneALine += questions()[i].usual + "\n";
    megabytes += std::string(1 << 20, 'k') + " " + questions()[i].usual + " ";
    longest.push_back(w79);
  }
  std::string twentyIn;
  std::string twenty;
  for (int i = 1; i <= 20; ++i) {
    std::string key = "F";
    key += std::to_string(i);  // "F" + ... trips a false -Wrestrict in g++ 12
    twentyIn += entry({key, "Mod4", "Close"}) + "\n";
    twenty += line({key, "Mod4", "Close"});
  }
  // An end of input at an open prompt ends that prompt's line, so "\n" precedes the quit message
  // in those cases. Every case that fills the table ends with kLastPrompt + ok and no quit
  // message. There, one spare quit word is silently taken, but any further word or quit adds one
  // complaint about input left unread.
  return {
      {.name = "quit at once",
       .input = "q\n",
       .result = kResultNothing,
       .prompts = {.then = 1},
       .outEnd = prompt(0) + quit},
      {.name = "any word starting with Q quits",
       .input = "Quote\n",
       .result = kResultNothing,
       .prompts = {.then = 1},
       .outEnd = prompt(0) + quit},
      {.name = "one entry",
       .input = oneALine + "q\n",
       .result = kResultWritten,
       .file = up,
       .prompts = {.rounds = 1, .then = 1},
       .outEnd = prompt(0) + quit + ok},
      {.name = "an entry's words on one line",
       .input = entry() + " q",
       .result = kResultWritten,
       .file = up,
       .prompts = {.rounds = 1, .then = 1},
       .outEnd = quit + ok},
      {.name = "q is a word like any other after the key",
       .input = entry({"Up", "q", "quit"}) + "\nq\n",
       .result = kResultWritten,
       .file = line({"Up", "q", "quit"}),
       .prompts = {.rounds = 1, .then = 1},
       .outEnd = quit + ok},
      {.name = "words go in verbatim",
       .input = entry({"100%", "%%s", "%n%s%d"}) + "\n" +
                entry({"\xc3\xa9", "Mod1", "Frobnicate"}) + "\n" +
                entry({"aq", "\\", ")("}) + "\nq\n",
       .result = kResultWritten,
       .file = line({"100%", "%%s", "%n%s%d"}) +
               line({"\xc3\xa9", "Mod1", "Frobnicate"}) +
               line({"aq", "\\", ")("}),
       .prompts = {.rounds = 3, .then = 1},
       .outEnd = quit + ok},
      {.name = "end of input at the first prompt",
       .input = "",
       .result = kResultNothing,
       .prompts = {.then = 1},
       .outEnd = prompt(0) + ("\n" + quit)},
      {.name = "blank lines then end of input",
       .input = "\n\n \t\n",
       .result = kResultNothing,
       .prompts = {.then = 1},
       .outEnd = prompt(0) + ("\n" + quit)},
      {.name = "end of input at the modifier prompt",
       .input = "Up",
       .result = kResultNothing,
       .prompts = {.then = 2},
       .complaints = 1,  // the cut entry was left out
       .outEnd = prompt(1) + ("\n" + quit)},
      {.name = "end of input keeps the entries before it",
       .input = entry() + "\nDown Mod1\n",
       .result = kResultWritten,
       .file = up,
       .prompts = {.rounds = 1, .then = 3},
       .complaints = 1,  // the cut entry was left out
       .outEnd = prompt(2) + ("\n" + quit) + ok},
      {.name = "too long at the key prompt",
       .input = w80 + "\n" + entry() + " q",
       .result = kResultWritten,
       .file = up,
       .prompts = {.rounds = 1, .then = 1, .again = {1}},
       .complaints = 1,
       .outEnd = quit + ok},
      {.name = "too long at the modifier prompt",
       .input = entryAfter({"", w80}) + " q",
       .result = kResultWritten,
       .file = up,
       .prompts = {.rounds = 1, .then = 1, .again = {0, 1}},
       .complaints = 1,
       .outEnd = quit + ok},
      {.name = "too long at the action prompt",
       .input = entryAfter({"", "", w80}) + " q",
       .result = kResultWritten,
       .file = up,
       .prompts = {.rounds = 1, .then = 1, .again = {0, 0, 1}},
       .complaints = 1,
       .outEnd = quit + ok},
      {.name = "a megabyte at every prompt",
       .input = megabytes + "q",
       .result = kResultWritten,
       .file = up,
       .prompts = {.rounds = 1, .then = 1, .again = onceEach()},
       .complaints = kFields,
       .outEnd = quit + ok},
      {.name = "the longest answers fit",
       .input = entry(longest) + " q",
       .result = kResultWritten,
       .file = line(longest),
       .prompts = {.rounds = 1, .then = 1},
       .outEnd = quit + ok},
      {.name = "a long word starting with q still quits",
       .input = "q" + w80 + w80,
       .result = kResultNothing,
       .prompts = {.then = 1},
       .outEnd = prompt(0) + quit},
      // Only the key prompt takes a q word as a quit: elsewhere it is a
      // word like any other, refused for what is wrong with it.
      {.name = "too long and starting with q at the modifier prompt",
       .input = entryAfter({"", "q" + w80}) + " q",
       .result = kResultWritten,
       .file = up,
       .prompts = {.rounds = 1, .then = 1, .again = {0, 1}},
       .complaints = 1,
       .outEnd = quit + ok},
      {.name = "a control byte after a Q at the action prompt",
       .input = entryAfter({"", "", "Q\x1b[A"}) + " q",
       .result = kResultWritten,
       .file = up,
       .prompts = {.rounds = 1, .then = 1, .again = {0, 0, 1}},
       .complaints = 1,
       .outEnd = quit + ok},
      {.name = "a NUL byte after a q at the modifier prompt",
       .input = entryAfter({"", std::string("q\0", 2)}) + " q",
       .result = kResultWritten,
       .file = up,
       .prompts = {.rounds = 1, .then = 1, .again = {0, 1}},
       .complaints = 1,
       .outEnd = quit + ok},
      {.name = "control bytes are refused",
       .input = entryAfter({"\x1b[A", "\x1b[B\x7f"}) + " q",
       .result = kResultWritten,
       .file = up,
       .prompts = {.rounds = 1, .then = 1, .again = {1, 1}},
       .complaints = 2,
       .outEnd = quit + ok},
      {.name = "a NUL byte is never cut into the file",
       .input = entryAfter({"", std::string("Con\0trol", 8)}) + " q",
       .result = kResultWritten,
       .file = up,
       .prompts = {.rounds = 1, .then = 1, .again = {0, 1}},
       .complaints = 1,
       .outEnd = quit + ok},
      {.name = "twenty entries end the dialogue at once",
       .input = twentyIn + entry({"F21", "Mod4", "Close"}) + "\n",
       .result = kResultWritten,
       .file = twenty,
       .prompts = {.rounds = 20},
       .complaints = 1,  // the 21st was given, and left unread
       .outEnd = kLastPrompt + ok},
      {.name = "twenty entries and nothing more",
       .input = twentyIn,
       .result = kResultWritten,
       .file = twenty,
       .prompts = {.rounds = 20},
       .outEnd = kLastPrompt + ok},
      {.name = "twenty entries and a quit that is not needed",
       .input = twentyIn + "  quit \n\n",
       .result = kResultWritten,
       .file = twenty,
       .prompts = {.rounds = 20},
       .outEnd = kLastPrompt + ok},
      {.name = "twenty entries, a quit and more",
       .input = twentyIn + "q F21\n",
       .result = kResultWritten,
       .file = twenty,
       .prompts = {.rounds = 20},
       .complaints = 1,
       .outEnd = kLastPrompt + ok},
      // Only one quit is not needed; a second is a word more.
      {.name = "twenty entries and two quits on a line",
       .input = twentyIn + "q quit\n",
       .result = kResultWritten,
       .file = twenty,
       .prompts = {.rounds = 20},
       .complaints = 1,
       .outEnd = kLastPrompt + ok},
      {.name = "twenty entries and a quit on each of two lines",
       .input = twentyIn + "Q\nq\n",
       .result = kResultWritten,
       .file = twenty,
       .prompts = {.rounds = 20},
       .complaints = 1,
       .outEnd = kLastPrompt + ok},
  };
}

TEST(Dialogue, Cases) {
  for (const Case& c : dialogueCases()) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh directory, so whether the file exists shows only what this run wrote.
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

    // Every prompt is counted in every case, including prompts a case does not mention, whose
    // expected count is then rounds + again.
    for (int i = 0; i < kFields; ++i)
      EXPECT_EQ(count(outText, prompt(i)), c.prompts.of(i)) << prompt(i);
    std::string outEnd = c.outEnd;
    if (size_t at = outEnd.find('@'); at != std::string::npos)
      outEnd.replace(at, 1, path);
    // Only the last 300 bytes are shown on failure, since the megabyte case makes the output huge.
    EXPECT_TRUE(endsWith(outText, outEnd))
        << outText.substr(outText.size() > 300 ? outText.size() - 300 : 0);

    // Each complaint is one short line that never echoes the word.
    EXPECT_EQ(count(errText, "\n"), c.complaints) << errText;
    EXPECT_EQ(count(errText, "zorves: "), c.complaints) << errText;
    // The limit is under 100 bytes per complaint; with no complaints it requires an empty error
    // stream.
    EXPECT_LT(errText.size(), 100U * c.complaints + 1);
  }
}

// An entry that the end of input cuts, after its key and before its
// action, is left out, and the user is told so after the outcome; an end
// of input at the key prompt cuts nothing.
TEST(Dialogue, AnEntryCutByTheEndOfInputIsToldOf) {
  // The message names what the last question asks for.
  const std::string cutOut = std::string("zorves: your last entry had no ") +
                             kQuestions[kFields - 1].name +
                             ", so I left it out.\n";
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
      {"after an entry", entry() + " Down", kResultWritten, quit + ok + cutOut},
      {"at the key prompt", entry() + "\n", kResultWritten, quit + ok},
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
    // The exact count makes the message appear once in every case except "at the key prompt",
    // where it must not appear at all.
    EXPECT_EQ(count(text, cutOut), count(end, cutOut)) << text;
  }
}

// The rc file is seeded with "OLD\n" before each run, so a failed run is seen to leave it
// untouched, while a finished run must replace it whole.
TEST(Dialogue, AFailedReadRecordsNothing) {
  const std::string input =
      entry() + "\n" + entry({"Down", "Mod1", "Prev"}) + " q\n";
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
      {"with an entry recorded, inside a word", input.find("Prev") + 3, 4,
       kResultFailed, failed},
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
      // An exact match shows that both entries replaced the old contents rather than being
      // appended to them.
      EXPECT_EQ(contents, line() + line({"Down", "Mod1", "Prev"}));
    }
  }
}

// /dev/full fails every write with ENOSPC, so the dialogue's output cannot be delivered. Even the
// run that records nothing must then fail and leave the old file as it was. In the last case,
// standard output is the rc file itself, opened for appending, and the dialogue must refuse it
// before writing anything.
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
      {"a full device, entries pending", entry() + " q", false, lost},
      {"a full device, nothing recorded", "q", false, lost},
      {"the rc file itself", entry() + " q", true,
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

// The path lies under a directory that does not exist and the result is ignored: only the framing
// of the banner is checked.
TEST(Dialogue, BannerLinesAreFramedTo78Characters) {
  InputWith in("q");
  FILE* out = tmpfile();
  runKeygrabDialogue(in.get(), out, stderr, "/nonexistent/.zorvesrc");
  std::string text = drain(out);
  // The banner ends where kSeparator begins: the newline that ends the last framed line, then the
  // separator's own leading newline and its dashes.
  std::string banner = text.substr(0, text.find("\n\n   ---"));
  std::vector<std::string> lines;
  // Splitting with start <= size yields eight framed lines and the one empty line at index 4. Each
  // framed line is 78 bytes: 3 for "-[ ", 72 for the field and 3 for " ]-".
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

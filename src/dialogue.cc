#include "dialogue.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dialogue_text.h"
#include "exit_status.h"
#include "input.h"
#include "keygrab_line.h"
#include "rcfile.h"
#include "rcfile_path.h"
#include "read_word.h"
#include "report.h"
#include "streams_apart.h"
#include "typed_ahead.h"

namespace {

struct Streams {
  Input* in;
  FILE* out;
  FILE* err;
};

// How a round, or one question of it, ended. kCut: the end of input came
// after the key was given, before the action.
enum class Round { kRecorded, kQuit, kEnd, kCut, kError, kOutputFailed };

// Only ASCII q and Q ask to quit, whatever the locale, and only as the
// first byte of the key word.
bool isQuitRequest(int first) {
  return first == 'q' || first == 'Q';
}

// Says on the error stream why the word just read cannot be recorded,
// without echoing it.
void refuse(FILE* err, WordStatus status, const Question& question) {
  if (status == WordStatus::kTooLong)
    reportTooLong(err, kAnswerSize - 1);
  else if (status == WordStatus::kHasNul)
    reportHasNul(err);
  else
    reportControlByte(err, question);
}

// Asks |question| and reads its answer, asking again while the word
// cannot be recorded. Where the question may be answered with q, a word
// that begins with q or Q is taken whatever else is wrong with it: it
// asks to quit. Returns
// kRecorded when |answer| holds the word, kEnd at the end of input,
// kError when a read failed and kOutputFailed when the prompt could not be
// shown (errno says why).
Round ask(const Streams& io, const Question& question,
          char (&answer)[kAnswerSize]) {
  for (;;) {
    fputs(question.prompt, io.out);
    // The prompt must be seen before we wait, on a pipe as on a terminal;
    // a question that cannot be seen must not be answered.
    if (!flushed(io.out))
      return Round::kOutputFailed;
    WordStatus status = readWord(io.in, answer, sizeof answer);
    if (status == WordStatus::kEnd)
      return Round::kEnd;
    if (status == WordStatus::kError)
      return Round::kError;
    if (status == WordStatus::kOk ||
        (question.mayQuit && isQuitRequest(answer[0])))
      return Round::kRecorded;
    refuse(io.err, status, question);
  }
}

// One round: separator, then each question in turn, recorded in |slot|.
Round runRound(const Streams& io, char (&slot)[kKeygrabLineSize]) {
  Answers answers = {};
  memset(slot, 0, sizeof slot);
  fputs(kSeparator, io.out);
  bool answered = false;
  for (const Question& question : kQuestions) {
    char(&answer)[kAnswerSize] = answers.word[static_cast<int>(question.fills)];
    Round asked = ask(io, question, answer);
    // The end of input after the first answer cuts the entry short.
    if (asked == Round::kEnd && answered)
      return Round::kCut;
    if (asked != Round::kRecorded)
      return asked;
    if (question.mayQuit && isQuitRequest(answer[0]))
      return Round::kQuit;
    answered = true;
  }
  formatKeygrabLine(slot, answers);
  return Round::kRecorded;
}

// Warns, before the first question, when the file cannot be written now:
// the answers would be lost at the end. The dialogue runs all the same,
// as the file may become writable meanwhile.
void warnIfUnwritable(FILE* err, const char* path) {
  int reason = rcfileWritableNow(path);
  if (reason != 0)
    reportUnwritable(err, path, reason);
}

// Whether input is already waiting after the last entry the table takes:
// anything but white space and one word that asks to quit. Reads only
// what is there without waiting, and no more than |kLookAhead| bytes: a
// writer that never stops sending white space gets the report too.
bool inputLeftOver(Input* in) {
  constexpr long kLookAhead = 1L << 16;
  bool inWord = false;
  bool quitting = false;
  int words = 0;
  long looked = 0;
  for (int ch = waitingByte(in); ch != kInputEnd; ch = waitingByte(in)) {
    if (++looked > kLookAhead)
      return true;
    if (isWordSpace(ch)) {
      inWord = false;
      continue;
    }
    if (!inWord) {
      inWord = true;
      ++words;
      quitting = words == 1 && isQuitRequest(ch);
    }
    if (!quitting)
      return true;
  }
  return false;
}

// Whether answers beyond the full table were given. At a terminal
// whatever it holds, a line still being typed included, is looked at and
// then thrown away, or the shell would run it as commands.
bool throwAwayLeftOver(Input* in) {
  TypedAhead typed;
  openTypedAhead(in->fd, &typed);
  bool leftOver = inputLeftOver(in);
  closeTypedAhead(&typed);
  return leftOver;
}

// Shows that the file is open, before a byte of it changes: the words
// are the dialogue's, the moment the write phase's.
struct Opened {
  FILE* out;
  const char* path;
};

bool showOpened(const void* context) {
  const auto* opened = static_cast<const Opened*>(context);
  writeOpenedLine(opened->out, opened->path);
  return flushed(opened->out);
}

// Writes the recorded lines to the file at |path|.
int writeKeygrabs(const char (*lines)[kKeygrabLineSize], int count,
                  const Streams& io, const char* path) {
  RcText text;
  renderKeygrabs(lines, count, &text);
  const Opened opened = {io.out, path};
  return writeRcfile(path, text.bytes, text.size,
                     {showOpened, &opened, fileno(io.out)}, io.err);
}

// Says so when the end of input cut the last round short, after the
// outcome, as a round beyond the table is told of: an entry the user
// meant to give is not in the file.
void tellCutEntry(FILE* err, bool cut) {
  if (cut)
    reportCutEntry(err);
}

}  // namespace

int runKeygrabDialogue(Input* in, FILE* out, FILE* err, const char* path) {
  const Streams io{in, out, err};
  char keygrabLines[kMaxKeygrabs][kKeygrabLineSize];
  int keygrabCount = 0;
  bool cut = false;

  if (!streamsApartFromFile(out, err, path))
    return kResultFailed;
  warnIfUnwritable(err, path);
  writeBanner(out);
  // Once the table is full the dialogue ends at once, with no further text.
  while (keygrabCount < kMaxKeygrabs) {
    Round round = runRound(io, keygrabLines[keygrabCount]);
    if (round == Round::kRecorded) {
      ++keygrabCount;
      continue;
    }
    // A failed read ends it all; the end of input quits as q does. Either
    // way the line that the unanswered prompt left open is ended first.
    if (round == Round::kError) {
      int reason = errno;  // before any other call can change it
      fputs("\n", out);
      reportReadFailed(err, reason);
      return kResultFailed;
    }
    if (round == Round::kOutputFailed) {
      reportLostOutput(err, errno);
      return kResultFailed;
    }
    if (round == Round::kEnd || round == Round::kCut)
      fputs("\n", out);
    fputs(kQuitMessage, out);
    cut = round == Round::kCut;
    break;
  }
  if (keygrabCount == 0) {
    if (flushed(out)) {
      tellCutEntry(err, cut);
      return kResultNothing;
    }
    reportLostOutput(err, errno);
    return kResultFailed;
  }
  // What was given beyond the full table is thrown away before the file
  // is written, so that a signal that ends the run meanwhile cannot leave
  // it to the shell, and again after, for what came meanwhile; the user
  // hears of it once the outcome is told.
  bool full = keygrabCount == kMaxKeygrabs;
  bool leftOver = full && throwAwayLeftOver(in);
  int result = writeKeygrabs(keygrabLines, keygrabCount, io, path);
  leftOver = (full && throwAwayLeftOver(in)) || leftOver;
  if (leftOver)
    reportLeftUnread(err, kMaxKeygrabs);
  tellCutEntry(err, cut);
  return result;
}

int setKeygrabs() {
  Input in;
  initInput(&in, STDIN_FILENO);
  return runKeygrabDialogue(&in, stdout, stderr, zorve_rcfile);
}

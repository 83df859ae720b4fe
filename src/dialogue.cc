#include "dialogue.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "answer.h"
#include "dialogue_text.h"
#include "exit_status.h"
#include "held_signals.h"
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

// What was given beyond the full table, as far as it was looked at.
struct Surplus {
  int words;      // words begun
  bool inWord;    // the last byte looked at was in a word
  bool quitting;  // the first word asks to quit
  bool input;     // more than white space and one word that asks to quit
  bool ended;     // the terminal's end of input came
};

// Looks at what is waiting now, without waiting, and no more than
// |kLookAhead| bytes at a time: a writer that never stops sending white
// space gets the report too, and cannot keep the look going. Returns
// whether anything came.
bool lookAtWaiting(Input* in, const TypedAhead& typed, Surplus* surplus) {
  constexpr long kLookAhead = 1L << 16;
  for (long looked = 0; looked < kLookAhead; ++looked) {
    int ch = waitingByte(in);
    if (ch == kInputEnd)
      return looked > 0;
    // What follows the end is read, to be thrown away, but not told.
    if (surplus->ended || isEndOfInput(typed, ch)) {
      surplus->ended = true;
      continue;
    }
    if (isWordSpace(ch)) {
      surplus->inWord = false;
      continue;
    }
    if (!surplus->inWord) {
      surplus->inWord = true;
      ++surplus->words;
      surplus->quitting = surplus->words == 1 && isQuitRequest(ch);
    }
    if (!surplus->quitting)
      surplus->input = true;
  }
  if (!surplus->ended)
    surplus->input = true;
  return true;
}

// How long a terminal must stay quiet before a paste that came after the
// full table counts as over, and the most that is waited for that: a
// paste of 64 KiB arrives in about 35 ms with gaps of a few ms, and a
// stream that never stops must not keep the run.
constexpr int kQuietMilliseconds = 100;
constexpr long kQuietBoundMilliseconds = 1000;

long nowMilliseconds() {
  constexpr long kPerSecond = 1000;
  constexpr long kNanosecondsEach = 1'000'000;
  struct timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * kPerSecond + now.tv_nsec / kNanosecondsEach;
}

// The looks at what was given beyond the full table, which the write of
// the file makes while it holds signals: one before the file is opened,
// and one as the signals are given back, so that a signal that ends the
// run meanwhile acts only once what was typed meanwhile is thrown away.
struct LeftOver {
  Input* in;
  bool seen;   // answers beyond the table were given
  bool ended;  // the terminal's end of input came: nothing after counts
  long bound;  // when a paste still arriving is no longer waited for
  FILE* tell;  // where the last look tells that input was left, or null
};

// What the last look tells with, as the terminal is closed.
struct Telling {
  FILE* err;
  const TypedAhead* typed;
};

// Tells that input was left unread, while what the terminal holds is
// still to be thrown away and signals are held: a line typed while the
// message waits to go out goes with the rest. A signal that would end
// the run while the message cannot go out (a terminal paused with
// Ctrl-S, a full pipe) ends it untold, the file being what it stays.
void tellLeftUnread(void* context) {
  const auto* telling = static_cast<const Telling*>(context);
  if (telling->typed->held &&
      !writableOrSignalled(fileno(telling->err), telling->typed->blocked))
    return;
  reportLeftUnread(telling->err, kMaxKeygrabs);
}

// Looks at what was given beyond the full table. At a terminal of ours
// whatever it holds, a line still being typed included, is looked at and
// then thrown away, or the shell would run it as commands; once anything
// came, a paste may still be arriving, and it is read on until the
// terminal stays quiet a while, until |left->bound| (on the monotonic
// clock, in ms; set the first time, for all the looks of a run). Its end
// of input (Ctrl-D) is the end: what follows is thrown away as well, a
// paste still arriving included, and not told.
void throwAwayLeftOver(LeftOver* left) {
  TypedAhead typed;
  openTypedAhead(left->in, &typed);
  Surplus surplus = {};
  surplus.ended = left->ended;
  bool came = lookAtWaiting(left->in, typed, &surplus);
  if (came && left->bound == 0)
    left->bound = nowMilliseconds() + kQuietBoundMilliseconds;
  while (came) {
    long wait = left->bound - nowMilliseconds();
    if (wait <= 0)
      break;
    switch (quietFor(typed, wait < kQuietMilliseconds ? static_cast<int>(wait)
                                                      : kQuietMilliseconds)) {
      case Answer::kNo:
        // More came; a terminal that says so but gives nothing is let be.
        came = lookAtWaiting(left->in, typed, &surplus);
        break;
      case Answer::kYes:
      case Answer::kCantTell:
        came = false;
        break;
    }
  }
  left->seen = left->seen || surplus.input;
  left->ended = left->ended || surplus.ended;
  Telling telling = {left->tell, &typed};
  bool tell = left->tell != nullptr && left->seen;
  closeTypedAhead(&typed, tell ? tellLeftUnread : nullptr, &telling);
}

void lookAtLeftOver(void* context) {
  throwAwayLeftOver(static_cast<LeftOver*>(context));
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
// |held| says what is done under the write's hold of signals.
int writeKeygrabs(const char (*lines)[kKeygrabLineSize], int count,
                  const Streams& io, const char* path, const WhileHeld& held) {
  RcText text;
  renderKeygrabs(lines, count, &text);
  const Opened opened = {io.out, path};
  return writeRcfile(path, text.bytes, text.size,
                     {showOpened, &opened, fileno(io.out)}, io.err, held);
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
  // What was given beyond the full table is thrown away under the hold
  // of signals that the write of the file takes: before the file is
  // opened, so that a signal that ends the run cannot leave it to the
  // shell, and again as the signals are given back, for what came
  // meanwhile, so that a signal acts only after it. And once more after,
  // for what came while a FIFO or device was written with signals acting
  // as usual; the user hears of it then, once the outcome is told, before
  // that look throws away what it got, so that what is typed while the
  // message goes out goes too.
  bool full = keygrabCount == kMaxKeygrabs;
  LeftOver left = {in, false, false, 0, nullptr};
  WhileHeld held = {};
  if (full)
    held = {lookAtLeftOver, lookAtLeftOver, &left};
  int result = writeKeygrabs(keygrabLines, keygrabCount, io, path, held);
  if (full) {
    left.tell = err;
    lookAtLeftOver(&left);
  }
  tellCutEntry(err, cut);
  return result;
}

int setKeygrabs() {
  Input in;
  initInput(&in, STDIN_FILENO);
  return runKeygrabDialogue(&in, stdout, stderr, zorve_rcfile);
}

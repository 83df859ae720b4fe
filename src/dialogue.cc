#include "dialogue.h"

#include <termios.h>

#include <cerrno>
#include <cstring>

#include "dialogue_text.h"
#include "exit_status.h"
#include "open_in_place.h"
#include "rcfile.h"
#include "rcfile_path.h"
#include "read_word.h"
#include "report.h"

namespace {

struct Streams {
  FILE* in;
  FILE* out;
  FILE* err;
};

// How a round, or one question of it, ended. kCut: the end of input came
// after the key was given, before the action.
enum class Round { kRecorded, kQuit, kEnd, kCut, kError, kOutputFailed };

void reportLostOutput(FILE* err) {
  reportError(err,
              "I couldn't write to my standard output (%s); I wrote nothing, "
              "sorry.",
              strerror(errno));
}

// Refuses to start when standard output or standard error is the rc file
// itself (zorves-setup > ~/.zorvesrc): the prompts would end up in it, and
// then the lines over them. The message goes where it cannot harm the
// file, or nowhere.
bool streamsApartFromFile(const Streams& io, const char* path) {
  bool outIsFile = isRcfile(path, io.out);
  bool errIsFile = isRcfile(path, io.err);
  if (!outIsFile && !errIsFile)
    return true;
  FILE* told = errIsFile ? (outIsFile ? nullptr : io.out) : io.err;
  if (told != nullptr)
    reportError(told,
                "my %s goes to %s, the very file I write; send it elsewhere.",
                outIsFile ? "standard output" : "standard error", path);
  return false;
}

// Only ASCII q and Q ask to quit, whatever the locale, and only as the
// first byte of the key word.
bool isQuitRequest(int first) {
  return first == 'q' || first == 'Q';
}

// Says on the error stream why the word just read cannot be recorded,
// without echoing it.
void refuse(FILE* err, WordStatus status, Question question) {
  if (status == WordStatus::kTooLong)
    reportError(err, "that's too long; I take words of %zu bytes at most.",
                kAnswerSize - 1);
  else if (status == WordStatus::kHasNul)
    reportError(err,
                "that word holds a NUL byte, which I can't put in the file.");
  else
    reportError(err, "that word holds a control character; type %s.",
                hintFor(question));
}

// Asks |question| and reads its answer, asking again while the word
// cannot be recorded. To the key question a word that begins with q or Q
// is taken whatever else is wrong with it: it asks to quit. Returns
// kRecorded when |answer| holds the word, kEnd at the end of input,
// kError when a read failed and kOutputFailed when the prompt could not be
// shown (errno says why).
Round ask(const Streams& io, Question question, char (&answer)[kAnswerSize]) {
  for (;;) {
    fputs(promptFor(question), io.out);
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
        (question == Question::kKey && isQuitRequest(answer[0])))
      return Round::kRecorded;
    refuse(io.err, status, question);
  }
}

// One round: separator, then key, modifier and action, recorded in |slot|.
Round runRound(const Streams& io, char (&slot)[kKeygrabLineSize]) {
  char keyAnswer[kAnswerSize];
  char modifierAnswer[kAnswerSize];
  char actionAnswer[kAnswerSize];

  memset(slot, 0, sizeof slot);
  fputs(kSeparator, io.out);
  Round asked = ask(io, Question::kKey, keyAnswer);
  if (asked != Round::kRecorded)
    return asked;
  if (isQuitRequest(keyAnswer[0]))
    return Round::kQuit;
  asked = ask(io, Question::kModifier, modifierAnswer);
  if (asked == Round::kRecorded)
    asked = ask(io, Question::kAction, actionAnswer);
  if (asked == Round::kEnd)
    return Round::kCut;
  if (asked != Round::kRecorded)
    return asked;
  formatKeygrabLine(slot, keyAnswer, modifierAnswer, actionAnswer);
  return Round::kRecorded;
}

// Warns, before the first question, when the file cannot be written now:
// the answers would be lost at the end. The dialogue runs all the same,
// as the file may become writable meanwhile.
void warnIfUnwritable(FILE* err, const char* path) {
  int reason = writableNow(path);
  if (reason != 0)
    reportError(err,
                "I can't write %s now (%s), so your answers would be lost; "
                "quit with q and fix that first.",
                path, strerror(reason));
}

// Whether input is already waiting after the last entry the table takes:
// anything but white space and one word that asks to quit. Reads only
// what is there without waiting.
bool inputLeftOver(FILE* in) {
  bool inWord = false;
  bool quitting = false;
  int words = 0;
  for (int ch = waitingByte(in); ch != EOF; ch = waitingByte(in)) {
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

// Says so when answers beyond the full table were given. At a terminal
// they are thrown away, or the shell would run them as commands; on
// anything else tcflush fails and changes nothing.
void reportLeftOver(const Streams& io) {
  if (!inputLeftOver(io.in))
    return;
  reportError(io.err,
              "I take %d entries at most; I left the rest of your input "
              "unread.",
              kMaxKeygrabs);
  int fd = fileno(io.in);
  if (fd >= 0)
    tcflush(fd, TCIFLUSH);
}

// Says so when the end of input cut the last round short, after the
// outcome, as a round beyond the table is told of: an entry the user
// meant to give is not in the file.
void reportCutEntry(FILE* err, bool cut) {
  if (cut)
    reportError(err, "your last entry had no action, so I left it out.");
}

}  // namespace

int runKeygrabDialogue(FILE* in, FILE* out, FILE* err, const char* path) {
  const Streams io{in, out, err};
  char keygrabLines[kMaxKeygrabs][kKeygrabLineSize];
  int keygrabCount = 0;
  bool cut = false;

  if (!streamsApartFromFile(io, path))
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
      reportError(err,
                  "I couldn't read your answer (%s); I wrote nothing, sorry.",
                  strerror(reason));
      return kResultFailed;
    }
    if (round == Round::kOutputFailed) {
      reportLostOutput(err);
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
      reportCutEntry(err, cut);
      return kResultNothing;
    }
    reportLostOutput(err);
    return kResultFailed;
  }
  int result = writeRcfile(path, keygrabLines, keygrabCount, out, err);
  if (keygrabCount == kMaxKeygrabs)
    reportLeftOver(io);
  reportCutEntry(err, cut);
  return result;
}

int setKeygrabs() {
  return runKeygrabDialogue(stdin, stdout, stderr, zorve_rcfile);
}

#include "dialogue.h"

#include <poll.h>

#include <cerrno>
#include <cstring>

#include "rc_path.h"

namespace {

// The banner's eight lines, framed to 78 characters each; the empty
// string stands for the empty line between the two groups.
const char* const kBanner[] = {
    "Ye Olde zorves Devuvireve Conflaguration Device.  Now, honestly, why",
    "you're using this instead of the gui zorvesconf application I wrote is",
    "beyond me. Do visit the zorves home page and  snarf this, won't you?",
    "(https://zorves.example.org/)",
    "",
    "*** DISCLAIMER *** This tool will generate a COMPLETELY new ~/.zorvesrc",
    "config file for you, so if you actually by some odd coincidence do have",
    "something that you want to keep in your ~/.zorvesrc file, now might be",
    "a good time to back it up before I go and overwrite the thing.  =:)",
};

const char kSeparator[] =
    "\n   ---------------------------------------------------------------------"
    "\n";

const char kKeyPrompt[] =
    "   Enter Key to Grab (Up,Down,R,L,etc.), or 'Q' to quit.  : ";
const char kModifierPrompt[] =
    "   Enter Modifier name (Control,Mod1,Shift+Mod1, etc.).   : ";
const char kActionPrompt[] =
    "   Enter action to perform ("
    "Minimize, Raise, Lower, Close, \n"
    "\tWorkspace1, Workspace2, Workspace3, Workspace4, \n"
    "\tUpWorkspace, DownWorkspace, LeftWorkspace, RightWorkspace, \n"
    "\tNextWorkspace, PrevWorkspace, NextWindow, PrevWindow, \n"
    "\tShadeWindow, MaximizeWindow, StickWindow, MaximizeVertical, \n"
    "\tMaximizeHorizontal, BigNudgeRight, BigNudgeLeft, BigNudgeUp, \n"
    "\tBigNudgeDown, HorizontalIncrement, VerticalIncrement, \n"
    "\tHorizontalDecrement, VerticalDecrement"
    ")           : ";

const char kQuitMessage[] = "Okay, thanks for playing. g'bye.\n";

struct Streams {
  FILE* in;
  FILE* out;
  FILE* err;
};

// How a round, or one question of it, ended.
enum class Round { kRecorded, kQuit, kEnd, kError };

void writeBanner(FILE* out) {
  for (const char* text : kBanner) {
    if (text[0] == '\0')
      fputs("\n", out);
    else
      fprintf(out, "-[ %-72s ]-\n", text);
  }
}

// Only ASCII q and Q ask to quit, whatever the locale, and only as the
// first byte of the key word.
bool isQuitRequest(const char* key) {
  return key[0] == 'q' || key[0] == 'Q';
}

// The white space that ends a word, as in the C locale.
bool isWordSpace(int ch) {
  return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' ||
         ch == '\r';
}

// ASCII control bytes other than white space and NUL: what an arrow key
// (ESC [ A) or an erase key the terminal did not act on (DEL, BS) leaves
// in a word. Bytes from 0x80 up are text, such as UTF-8.
bool isControl(int ch) {
  constexpr int kFirstPrintable = 0x20;  // the blank
  constexpr int kDelete = 0x7f;
  return (ch > 0 && ch < kFirstPrintable && !isWordSpace(ch)) || ch == kDelete;
}

// Waits until |in| can be read again after a read that would block.
// Returns false, with errno set, if it cannot wait.
bool waitForInput(FILE* in) {
  int fd = fileno(in);
  // A stream with no descriptor (one of the program's own) is simply
  // asked again.
  if (fd < 0)
    return true;
  struct pollfd ready = {fd, POLLIN, 0};
  while (poll(&ready, 1, -1) < 0) {
    if (errno != EINTR)
      return false;
  }
  return true;
}

// After getc gave EOF: the end of input, or a failed read (ferror tells
// which, and errno why). A read that would block or was interrupted is
// no failure: it is waited out and made again.
int afterEof(FILE* in) {
  for (;;) {
    if (ferror_unlocked(in) == 0)
      return EOF;
    int reason = errno;
    if (reason != EAGAIN && reason != EWOULDBLOCK && reason != EINTR) {
      // A library that failed without a reason must still not look like
      // success.
      errno = reason != 0 ? reason : EIO;
      return EOF;
    }
    clearerr_unlocked(in);
    errno = 0;
    if (reason != EINTR && !waitForInput(in))
      return EOF;
    int ch = getc_unlocked(in);
    if (ch != EOF)
      return ch;
  }
}

// The next byte of |in|, or EOF as afterEof says. The tool has one
// thread, so the stream needs no locking.
inline int nextByte(FILE* in) {
  int ch = getc_unlocked(in);
  return ch != EOF ? ch : afterEof(in);
}

// Writes |prompt| and reads its answer, asking again while the word cannot
// be recorded. At the key prompt a word that begins with q or Q is taken
// whatever else is wrong with it: it asks to quit. Returns kRecorded when
// |answer| holds the word, kEnd at the end of input, kError when a read
// failed (errno says why).
Round ask(const Streams& io, const char* prompt, char (&answer)[kAnswerSize],
          bool isKeyPrompt) {
  for (;;) {
    fputs(prompt, io.out);
    // The prompt must be seen before we wait, on a pipe as on a terminal.
    fflush(io.out);
    WordStatus status = readWord(io.in, answer);
    switch (status) {
      case WordStatus::kEnd:
        return Round::kEnd;
      case WordStatus::kError:
        return Round::kError;
      case WordStatus::kOk:
        return Round::kRecorded;
      default:
        break;
    }
    if (isKeyPrompt && isQuitRequest(answer))
      return Round::kRecorded;
    if (status == WordStatus::kTooLong)
      fprintf(io.err,
              "zorves: that's too long; I take words of %zu "
              "characters at most.\n",
              kAnswerSize - 1);
    else if (status == WordStatus::kHasNul)
      fputs(
          "zorves: that word holds a NUL byte, which I can't put in the "
          "file.\n",
          io.err);
    else
      fputs(
          "zorves: that word holds a control character; type the key's "
          "name, such as Up.\n",
          io.err);
  }
}

// One round: separator, then key, modifier and action, recorded in |slot|.
Round runRound(const Streams& io, char (&slot)[kKeygrabLineSize]) {
  char keyAnswer[kAnswerSize];
  char modifierAnswer[kAnswerSize];
  char actionAnswer[kAnswerSize];

  memset(slot, 0, sizeof slot);
  fputs(kSeparator, io.out);
  Round asked = ask(io, kKeyPrompt, keyAnswer, true);
  if (asked != Round::kRecorded)
    return asked;
  if (isQuitRequest(keyAnswer))
    return Round::kQuit;
  asked = ask(io, kModifierPrompt, modifierAnswer, false);
  if (asked != Round::kRecorded)
    return asked;
  asked = ask(io, kActionPrompt, actionAnswer, false);
  if (asked != Round::kRecorded)
    return asked;
  formatKeygrabLine(slot, keyAnswer, modifierAnswer, actionAnswer);
  return Round::kRecorded;
}

}  // namespace

WordStatus readWord(FILE* in, char (&word)[kAnswerSize]) {
  memset(word, 0, sizeof word);
  errno = 0;  // so that a failed read with no reason can be told apart
  int ch = nextByte(in);
  while (isWordSpace(ch))
    ch = nextByte(in);
  if (ch == EOF)
    return ferror(in) != 0 ? WordStatus::kError : WordStatus::kEnd;

  // Keep the first 79 bytes; read the rest of a longer word only to pass
  // over it. |len| stops counting at kAnswerSize, which means too long.
  size_t len = 0;
  bool hasNul = false;
  bool hasControl = false;
  for (; ch != EOF && !isWordSpace(ch); ch = nextByte(in)) {
    hasNul = hasNul || ch == '\0';
    hasControl = hasControl || isControl(ch);
    if (len < kAnswerSize - 1)
      word[len] = static_cast<char>(ch);
    if (len < kAnswerSize)
      ++len;
  }
  // A word that a failed read cut short is no word at all.
  if (ch == EOF && ferror(in) != 0)
    return WordStatus::kError;
  if (ch != EOF)
    ungetc(ch, in);
  if (len == kAnswerSize)
    return WordStatus::kTooLong;
  if (hasNul)
    return WordStatus::kHasNul;
  return hasControl ? WordStatus::kHasControl : WordStatus::kOk;
}

int runKeygrabDialogue(FILE* in, FILE* out, FILE* err, const char* path) {
  const Streams io{in, out, err};
  char keygrabLines[kMaxKeygrabs][kKeygrabLineSize];
  int keygrabCount = 0;

  writeBanner(out);
  // After the 20th entry the dialogue ends at once, with no further text.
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
      fprintf(err,
              "zorves: I couldn't read your answer (%s); I wrote nothing, "
              "sorry.\n",
              strerror(reason));
      return kResultFailed;
    }
    if (round == Round::kEnd)
      fputs("\n", out);
    fputs(kQuitMessage, out);
    break;
  }
  if (keygrabCount == 0)
    return kResultNothing;
  return writeKeygrabFile(path, keygrabLines, keygrabCount, out, err);
}

int setKeygrabs() {
  return runKeygrabDialogue(stdin, stdout, stderr, zorve_rcfile);
}

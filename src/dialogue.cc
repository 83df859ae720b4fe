#include "dialogue.h"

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

enum class Round { kRecorded, kQuit, kEnd };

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

// Writes |prompt| and reads its answer, asking again while the word cannot
// be recorded. At the key prompt a word that begins with q or Q is taken
// whatever else is wrong with it: it asks to quit. Returns false at the
// end of input.
bool ask(const Streams& io, const char* prompt, char (&answer)[kAnswerSize],
         bool isKeyPrompt) {
  for (;;) {
    fputs(prompt, io.out);
    // The prompt must be seen before we wait, on a pipe as on a terminal.
    fflush(io.out);
    WordStatus status = readWord(io.in, answer);
    if (status == WordStatus::kEnd)
      return false;
    if (status == WordStatus::kOk || (isKeyPrompt && isQuitRequest(answer)))
      return true;
    if (status == WordStatus::kTooLong)
      fprintf(io.err,
              "zorves: that's too long; I take words of %zu "
              "characters at most.\n",
              kAnswerSize - 1);
    else
      fputs(
          "zorves: that word holds a NUL byte, which I can't put in the "
          "file.\n",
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
  if (!ask(io, kKeyPrompt, keyAnswer, true))
    return Round::kEnd;
  if (isQuitRequest(keyAnswer))
    return Round::kQuit;
  if (!ask(io, kModifierPrompt, modifierAnswer, false) ||
      !ask(io, kActionPrompt, actionAnswer, false))
    return Round::kEnd;
  formatKeygrabLine(slot, keyAnswer, modifierAnswer, actionAnswer);
  return Round::kRecorded;
}

}  // namespace

WordStatus readWord(FILE* in, char (&word)[kAnswerSize]) {
  memset(word, 0, sizeof word);
  int ch = getc(in);
  while (isWordSpace(ch))
    ch = getc(in);
  if (ch == EOF)
    return WordStatus::kEnd;

  // Keep the first 79 bytes; read the rest of a longer word only to pass
  // over it. |len| stops counting at kAnswerSize, which means too long.
  size_t len = 0;
  bool hasNul = false;
  for (; ch != EOF && !isWordSpace(ch); ch = getc(in)) {
    hasNul = hasNul || ch == '\0';
    if (len < kAnswerSize - 1)
      word[len] = static_cast<char>(ch);
    if (len < kAnswerSize)
      ++len;
  }
  if (ch != EOF)
    ungetc(ch, in);
  if (len == kAnswerSize)
    return WordStatus::kTooLong;
  return hasNul ? WordStatus::kHasNul : WordStatus::kOk;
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
    // The end of input quits as q does, but first ends the line that the
    // unanswered prompt left open.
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

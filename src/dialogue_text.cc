/*
 * Holds every string the user sees, and the functions that print them: the banner, the round
 * separator, the prompts, the quit and opened lines, and one function per error message.
 * kQuestions ties each prompt to the name a message uses for its answer, the hint shown for a word
 * with a control byte, the Field the answer fills and whether a q word quits there. Each message
 * goes through reportError with a printf-style format, turning errno values into text with
 * strerror.
 */
#include "dialogue_text.h"

#include <cstring>

#include "report.h"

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

// Each prompt ends in ": " with no newline, so the answer is typed on the prompt's own line. The
// action prompt embeds newlines and tabs to wrap its long list of actions.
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

// A framed line holds its text left-aligned in a field of 72 blanks.
constexpr size_t kBannerField = 72;
// The array has room for kBannerField blanks plus the terminator. writeBanner takes its first
// kBannerField - length bytes, which never exceed that room.
const char kBannerBlanks[kBannerField + 1] =
    "                                    "
    "                                    ";

}  // namespace

// The leading newline gives the empty line above the dashes. The banner test looks for this blank
// line followed by the dashes to find where the banner ends.
const char kSeparator[] =
    "\n   ---------------------------------------------------------------------"
    "\n";

const char kQuitMessage[] = "Okay, thanks for playing. g'bye.\n";

// Frames each text by copying it and the blanks after it: no format to
// interpret, which is most of what printing the banner would cost.
void writeBanner(FILE* out) {
  // strnlen caps a text at 72 bytes, so the blank count never goes negative. An empty text prints
  // a bare newline instead of a frame. For example, a 66-byte text is followed by 6 blanks, making
  // 3 + 66 + 6 + 3 = 78 characters.
  for (const char* text : kBanner) {
    size_t length = strnlen(text, kBannerField);
    if (length == 0) {
      fputs("\n", out);
      continue;
    }
    fputs("-[ ", out);
    fwrite(text, 1, length, out);
    fwrite(kBannerBlanks, 1, kBannerField - length, out);
    fputs(" ]-\n", out);
  }
}

// The order here is the order of asking. Only the key question has mayQuit set, so a q word at the
// modifier or action prompt is an ordinary word. The last entry's name is the one reportCutEntry
// uses.
const Question kQuestions[kFields] = {
    {kKeyPrompt, "key", "the key's name, such as Up", Field::kKey, true},
    {kModifierPrompt, "modifier", "the modifier's name, such as Control",
     Field::kModifier, false},
    {kActionPrompt, "action", "the action's name, such as Raise",
     Field::kAction, false},
};

void writeOpenedLine(FILE* out, const char* path) {
  // The path is written with fputs and never passes through a format, so a '%' in it is printed as
  // it stands.
  fputs("opened file ->", out);
  fputs(path, out);
  fputs("<- for writing successfully.\n", out);
}

void reportNoHome(FILE* err) {
  reportError(err,
              "HOME is unset or empty, so I can't tell where your "
              ".zorvesrc goes.");
}

void reportHomeTooLong(FILE* err, size_t most) {
  // %zu matches the size_t limit passed in.
  reportError(err,
              "your home path is too long for me; I can take %zu "
              "bytes at most.",
              most);
}

void reportOwnStreamIsFile(FILE* told, bool output, const char* path) {
  // |output| picks which stream the message names; the message goes to |told|.
  reportError(told,
              "my %s goes to %s, the very file I write; send it elsewhere.",
              output ? "standard output" : "standard error", path);
}

void reportOwnStreamMayBeFile(FILE* told, bool output, const char* path,
                              int reason) {
  reportError(told,
              "I can't tell whether my %s goes to %s, the very file I write "
              "(%s), so I wrote nothing; send it elsewhere.",
              output ? "standard output" : "standard error", path,
              strerror(reason));
}

void reportUnwritable(FILE* err, const char* path, int reason) {
  reportError(err,
              "I can't write %s now (%s), so your answers would be lost; "
              "quit with q and fix that first.",
              path, strerror(reason));
}

void reportTooLong(FILE* err, size_t most) {
  // The message gives only the limit and never echoes the word, keeping each complaint to one
  // short line.
  reportError(err, "that's too long; I take words of %zu bytes at most.", most);
}

void reportHasNul(FILE* err) {
  reportError(err,
              "that word holds a NUL byte, which I can't put in the file.");
}

void reportControlByte(FILE* err, const Question& question) {
  // The hint comes from the question being asked, so the message says what to type at that prompt.
  reportError(err, "that word holds a control character; type %s.",
              question.hint);
}

void reportReadFailed(FILE* err, int reason) {
  reportError(err, "I couldn't read your answer (%s); I wrote nothing, sorry.",
              strerror(reason));
}

void reportLostOutput(FILE* err, int reason) {
  reportError(err,
              "I couldn't write to my standard output (%s); I wrote nothing, "
              "sorry.",
              strerror(reason));
}

void reportLeftUnread(FILE* err, int most) {
  // %d matches the int entry limit.
  reportError(err,
              "I take %d entries at most; I left the rest of your input "
              "unread.",
              most);
}

// The entry was cut before its last question was answered: that
// question names what it lacks.
void reportCutEntry(FILE* err) {
  reportError(err, "your last entry had no %s, so I left it out.",
              kQuestions[kFields - 1].name);
}

void reportSignalsNotHeld(FILE* err, const char* path, int reason) {
  reportError(err,
              "I couldn't hold off signals (%s); I left %s as it was, sorry.",
              strerror(reason), path);
}

void reportOpenFailed(FILE* err, const char* path) {
  reportError(err,
              "Can't open menufile (%s) for writing. Can't really do a "
              "whole lot here, gorbley.",
              path);
}

void reportKeptOld(FILE* err, const char* path, int reason) {
  reportError(err, "I couldn't write %s (%s); I left it as it was, sorry.",
              path, strerror(reason));
}

void reportOutputFailed(FILE* err, const char* path, int reason) {
  reportError(err,
              "I couldn't write to my standard output (%s); I left %s as "
              "it was, sorry.",
              strerror(reason), path);
}

void reportBusy(FILE* err, const char* path) {
  reportError(err,
              "%s is busy: another program holds its lock; I left it as "
              "it was, sorry.",
              path);
}

void reportKeptChanging(FILE* err, const char* path) {
  reportError(err,
              "%s kept changing under me: another program replaced it "
              "each time I had it; I left it to that program, sorry.",
              path);
}

void reportKeptOverLimit(FILE* err, const char* path) {
  reportError(err,
              "%s is longer than the file-size limit (ulimit -f) lets me "
              "write, so a kill could leave a line of it cut in two; I left "
              "it as it was, sorry.",
              path);
}

void reportDamaged(FILE* err, const char* path, int reason) {
  reportError(err,
              "I couldn't write all of %s (%s); it may be damaged now, "
              "sorry.",
              path, strerror(reason));
}

void reportFirstLines(FILE* err, const char* path, int reason, int lines,
                      int count) {
  // With no lines written the message says the file is empty. Otherwise it gives both counts, as
  // in "the first 3 of your 20 entries".
  if (lines == 0)
    reportError(err, "I couldn't write all of %s (%s); it is empty now, sorry.",
                path, strerror(reason));
  else
    reportError(err,
                "I couldn't write all of %s (%s); it holds the first %d "
                "of your %d entries now, sorry.",
                path, strerror(reason), lines, count);
}

void reportUnknown(FILE* err, const char* path, int reason) {
  // Unlike the other write-phase messages, this one says the entries were written and only where
  // |path| now leads is in doubt.
  reportError(err,
              "I wrote your entries, but I can't tell whether %s still "
              "names the file that holds them (%s); look at it, sorry.",
              path, strerror(reason));
}

void reportReplaced(FILE* err, const char* path) {
  reportError(err,
              "%s was replaced by another program while I wrote it, so "
              "your entries are not in it; sorry.",
              path);
}

void reportMadeLeft(FILE* err, const char* path) {
  reportError(err,
              "I couldn't write %s; I left the file I made there, as another "
              "program may have it now, without your entries; sorry.",
              path);
}

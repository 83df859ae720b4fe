#include "dialogue_text.h"

#include <cstring>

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
const char kBannerBlanks[kBannerField + 1] =
    "                                    "
    "                                    ";

}  // namespace

const char kSeparator[] =
    "\n   ---------------------------------------------------------------------"
    "\n";

const char kQuitMessage[] = "Okay, thanks for playing. g'bye.\n";

// Frames each text by copying it and the blanks after it: no format to
// interpret, which is most of what printing the banner would cost.
void writeBanner(FILE* out) {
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

const Question kQuestions[kFields] = {
    {kKeyPrompt, "the key's name, such as Up", Field::kKey, true},
    {kModifierPrompt, "the modifier's name, such as Control", Field::kModifier,
     false},
    {kActionPrompt, "the action's name, such as Raise", Field::kAction, false},
};

void writeOpenedLine(FILE* out, const char* path) {
  fputs("opened file ->", out);
  fputs(path, out);
  fputs("<- for writing successfully.\n", out);
}

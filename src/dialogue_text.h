// What the dialogue says: the banner, the separator, the questions, the
// quit message and the line that tells that the file is open, each
// exactly as the user sees it.

#ifndef ZORVES_DIALOGUE_TEXT_H_
#define ZORVES_DIALOGUE_TEXT_H_

#include <cstdio>

#include "keygrab_line.h"

// A question of a round: its prompt, which ends without a newline; what
// to type instead of a word with a control byte in it (the escape
// sequence of an arrow key), as the name it asks for; the part of the
// line its answer fills; and whether a word that begins with q or Q asks
// to quit instead.
struct Question {
  const char* prompt;
  const char* hint;
  Field fills;
  bool mayQuit;
};

// The questions of a round, in the order they are asked.
extern const Question kQuestions[kFields];

// The line that opens each round, with the empty line above it.
extern const char kSeparator[];

extern const char kQuitMessage[];

// Writes the banner: eight lines framed to 78 characters, in two groups
// of four with an empty line between them.
void writeBanner(FILE* out);

// Writes the line that says the file at |path| is open.
void writeOpenedLine(FILE* out, const char* path);

#endif  // ZORVES_DIALOGUE_TEXT_H_

// What the dialogue says: the banner, the separator, the three questions
// and the quit message, each exactly as the user sees it.

#ifndef ZORVES_DIALOGUE_TEXT_H_
#define ZORVES_DIALOGUE_TEXT_H_

#include <cstdio>

// The three questions of a round.
enum class Question { kKey, kModifier, kAction };

// The line that opens each round, with the empty line above it.
extern const char kSeparator[];

extern const char kQuitMessage[];

// Writes the banner: eight lines framed to 78 characters, in two groups
// of four with an empty line between them.
void writeBanner(FILE* out);

// The prompt of |question|, which ends without a newline.
const char* promptFor(Question question);

// What to type instead of a word with a control byte in it, such as the
// escape sequence of an arrow key: the name that |question| asks for.
const char* hintFor(Question question);

#endif  // ZORVES_DIALOGUE_TEXT_H_

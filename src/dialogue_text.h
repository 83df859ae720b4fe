// Every word the tool says, exactly as the user sees it: the banner, the
// separator, the questions, the quit message, the line that tells that
// the file is open, and each message on the error stream. Translating the
// tool is changing dialogue_text.cc alone.

#ifndef ZORVES_DIALOGUE_TEXT_H_
#define ZORVES_DIALOGUE_TEXT_H_

#include <cstdio>

#include "keygrab_line.h"

// A question of a round: its prompt, which ends without a newline; the
// name of what it asks for, as a message names it; what to type instead
// of a word with a control byte in it (the escape sequence of an arrow
// key), as the name it asks for; the part of the line its answer fills;
// and whether a word that begins with q or Q asks to quit instead.
struct Question {
  const char* prompt;
  const char* name;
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

// The messages on the error stream, one line each under the tool's name
// (report.h). |reason| is an errno value, told in the C library's words.

// Where the file goes.
void reportNoHome(FILE* err);
void reportHomeTooLong(FILE* err, size_t most);

// Before the dialogue: the standard output (|output|) or the standard
// error is the file itself; the file cannot be written now.
void reportOwnStreamIsFile(FILE* told, bool output, const char* path);
// A look that could tell whether it is failed, for |reason|.
void reportOwnStreamMayBeFile(FILE* told, bool output, const char* path,
                              int reason);
void reportUnwritable(FILE* err, const char* path, int reason);

// A word that cannot be recorded: longer than |most| bytes, with a NUL
// byte, with a control byte (typed instead of |question|'s answer).
void reportTooLong(FILE* err, size_t most);
void reportHasNul(FILE* err);
void reportControlByte(FILE* err, const Question& question);

// The dialogue ended without writing: a read failed; the standard output
// lost what was written to it.
void reportReadFailed(FILE* err, int reason);
void reportLostOutput(FILE* err, int reason);

// Told after the outcome: input beyond the |most| entries the table
// takes was left unread; the end of input cut the last entry short.
void reportLeftUnread(FILE* err, int most);
void reportCutEntry(FILE* err);

// The write phase left the old file as it was: signals could not be held;
// the file could not be opened, or written; the standard output failed;
// another program holds the lock; the path named another file each time.
void reportSignalsNotHeld(FILE* err, const char* path, int reason);
void reportOpenFailed(FILE* err, const char* path);
void reportKeptOld(FILE* err, const char* path, int reason);
void reportOutputFailed(FILE* err, const char* path, int reason);
void reportBusy(FILE* err, const char* path);
void reportKeptChanging(FILE* err, const char* path);
// The file-size limit is below the old file's size: it cannot be covered
// whole up to its end.
void reportKeptOverLimit(FILE* err, const char* path);

// The write phase changed the file but could not finish: it may be
// damaged; it holds the first |lines| of |count| entries (none: empty);
// where the path now leads cannot be told; another program's file
// replaced it.
void reportDamaged(FILE* err, const char* path, int reason);
void reportFirstLines(FILE* err, const char* path, int reason, int lines,
                      int count);
void reportUnknown(FILE* err, const char* path, int reason);
void reportReplaced(FILE* err, const char* path);
// The file this run made was left in place: another program holds its
// lock, has written it, or may have.
void reportMadeLeft(FILE* err, const char* path);

#endif  // ZORVES_DIALOGUE_TEXT_H_

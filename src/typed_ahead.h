// What a terminal holds after the last answer, a line still being typed
// included: looked at without waiting, then thrown away, with the
// terminal's settings given back exactly as they were. The terminal is
// acted on only while this run is in its foreground process group: a
// run in the background leaves it, and what it holds, to the job that
// has it.

#ifndef ZORVES_TYPED_AHEAD_H_
#define ZORVES_TYPED_AHEAD_H_

#include <termios.h>

#include "answer.h"
#include "held_signals.h"
#include "input.h"

struct TypedAhead {
  Input* in;
  ReadCall read;  // |in|'s own read, given back at the close
  void* context;
  bool terminal;   // |in| reads a terminal
  bool ours;       // in whose foreground the run was at the open
  bool changed;    // its settings are changed and must be given back
  bool held;       // signals are held until the close
  int endOfInput;  // the terminal's end-of-input character, or -1
  struct termios saved;
  SignalMask blocked;  // the signal mask to give back
};

// Holds every signal that can be held and, at a terminal in whose
// foreground the run is, keeps them held until the close and turns line editing
// off, with reads that never wait, so that a line still being typed can be read
// from |in| at once; its reads then happen only while the run is still in the
// foreground. At a terminal that is not the run's now (or when that cannot be
// told) |in| gives only what it has already read. Anywhere else (a pipe, a
// file) it changes nothing. If the terminal cannot be changed safely it is left
// as it is, and only whole lines can be seen.
void openTypedAhead(Input* in, TypedAhead* typed);

// Whether |byte|, read from |in| since the open, is the terminal's end
// of input (Ctrl-D) rather than an answer. Only with line editing on
// (as the run found the terminal) is there an end of input to type.
bool isEndOfInput(const TypedAhead& typed, int byte);

// Whether the terminal opened as ours stays quiet, nothing more coming,
// for |milliseconds|: kNo when bytes came, kCantTell when it cannot be
// waited on (or is not the run's to wait on).
Answer quietFor(const TypedAhead& typed, int milliseconds);

// Throws away what the terminal still holds and gives back its settings,
// each only while the run is in its foreground, then the signal mask and
// |in|'s own read. |last|, when given, is done with the settings given
// back and signals still held, and what the terminal got meanwhile is
// thrown away as well: a line typed while a message waits to go out (a
// terminal paused with Ctrl-S) is the run's, not the shell's.
void closeTypedAhead(TypedAhead* typed, void (*last)(void* context) = nullptr,
                     void* context = nullptr);

#endif  // ZORVES_TYPED_AHEAD_H_

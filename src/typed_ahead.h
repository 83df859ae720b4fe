// What a terminal holds after the last answer, a line still being typed
// included: looked at without waiting, then thrown away, with the
// terminal's settings given back exactly as they were.

#ifndef ZORVES_TYPED_AHEAD_H_
#define ZORVES_TYPED_AHEAD_H_

#include <termios.h>

#include "held_signals.h"

struct TypedAhead {
  int fd;
  bool terminal;  // fd is a terminal: what it holds is thrown away
  bool changed;   // its settings are changed and must be given back
  struct termios saved;
  SignalMask blocked;  // the signal mask to give back
};

// At a terminal, holds every signal that can be held and turns line
// editing off, with reads that never wait, so that a line still being
// typed can be read from |fd| at once. Anywhere else it does nothing.
// If the terminal cannot be changed safely it is left as it is, and
// only whole lines can be seen.
void openTypedAhead(int fd, TypedAhead* typed);

// Throws away what the terminal still holds, gives back its settings
// and then the signal mask.
void closeTypedAhead(TypedAhead* typed);

#endif  // ZORVES_TYPED_AHEAD_H_

// The key-grab dialogue: the banner, then rounds of key, modifier and
// action until the user quits, the input ends or the table is full.

#ifndef ZORVES_DIALOGUE_H_
#define ZORVES_DIALOGUE_H_

#include <cstdio>

#include "input.h"

// Runs the whole dialogue, reading |in| and writing to |out| and |err|,
// and, when anything was recorded, writes it to |path|. Returns
// kResultWritten, kResultNothing or kResultFailed (exit_status.h).
int runKeygrabDialogue(Input* in, FILE* out, FILE* err, const char* path);

// The dialogue on the standard streams, writing to zorve_rcfile.
int setKeygrabs();

#endif  // ZORVES_DIALOGUE_H_

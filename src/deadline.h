// The end of a bounded wait, on a clock that no one can set: whatever
// wakes the wait early, it sleeps again only for what is left.

#ifndef ZORVES_DEADLINE_H_
#define ZORVES_DEADLINE_H_

#include <time.h>

struct Deadline {
  struct timespec at;
  bool never;
};

// The moment |milliseconds| from now; a negative count never comes. A
// clock that cannot be read makes it now: no wait goes without its bound.
Deadline deadlineAfter(long milliseconds);

// What is left until |deadline|, in milliseconds rounded up, as poll
// takes it: -1 for a deadline that never comes, 0 once it has passed.
int millisecondsLeft(const Deadline& deadline);

// Sleeps |milliseconds|, for the waits that have nothing to sleep on.
void pauseMilliseconds(int milliseconds);

#endif  // ZORVES_DEADLINE_H_

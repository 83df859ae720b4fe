// Making a system call again when a signal interrupts it, in one place,
// rather than a loop of its own around each call.

#ifndef ZORVES_INTERRUPTED_H_
#define ZORVES_INTERRUPTED_H_

#include <cerrno>

// Calls |call| until it does not fail with EINTR, and returns what it
// returned last: a system call's result, negative with errno set on
// failure.
template <typename Call>
auto retryInterrupted(Call call) -> decltype(call()) {
  decltype(call()) result;
  do
    result = call();
  while (result < 0 && errno == EINTR);
  return result;
}

#endif  // ZORVES_INTERRUPTED_H_

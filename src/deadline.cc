/*
 * Keeps deadlines on the monotonic clock and turns them into poll timeouts: deadlineAfter adds a
 * count of milliseconds to the current time, and millisecondsLeft subtracts the current time from
 * that again.
 */
#include "deadline.h"

namespace {

constexpr long kMillisecondsPerSecond = 1000;
constexpr long kNanosecondsPerMillisecond = 1'000'000L;
constexpr long kNanosecondsPerSecond = 1'000'000'000L;

}  // namespace

Deadline deadlineAfter(long milliseconds) {
  Deadline deadline = {{0, 0}, milliseconds < 0};
  // A clock that cannot be read leaves |at| at zero, a moment long past, so millisecondsLeft then
  // gives 0.
  if (deadline.never || clock_gettime(CLOCK_MONOTONIC, &deadline.at) != 0)
    return deadline;
  deadline.at.tv_sec += milliseconds / kMillisecondsPerSecond;
  deadline.at.tv_nsec +=
      milliseconds % kMillisecondsPerSecond * kNanosecondsPerMillisecond;
  // Each part added is under a second, so one carry is enough: 900 ms past the second plus 1500 ms
  // gives 2,400,000,000 ns, which becomes 1 s more and 400,000,000 ns.
  if (deadline.at.tv_nsec >= kNanosecondsPerSecond) {
    deadline.at.tv_nsec -= kNanosecondsPerSecond;
    ++deadline.at.tv_sec;
  }
  return deadline;
}

int millisecondsLeft(const Deadline& deadline) {
  if (deadline.never)
    return -1;
  struct timespec now;
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
    return 0;
  long long left =
      (static_cast<long long>(deadline.at.tv_sec) - now.tv_sec) *
          kMillisecondsPerSecond +
      (deadline.at.tv_nsec - now.tv_nsec + kNanosecondsPerMillisecond - 1) /
          kNanosecondsPerMillisecond;
  // poll takes an int; a wait this long is cut into several.
  constexpr long long kMost = 1'000'000'000LL;
  if (left <= 0)
    return 0;
  return static_cast<int>(left < kMost ? left : kMost);
}

void pauseMilliseconds(int milliseconds) {
  // Split so that tv_nsec stays under a second: 1500 ms becomes 1 s and 500,000,000 ns.
  const struct timespec pause = {
      milliseconds / kMillisecondsPerSecond,
      milliseconds % kMillisecondsPerSecond * kNanosecondsPerMillisecond};
  nanosleep(&pause, nullptr);
}

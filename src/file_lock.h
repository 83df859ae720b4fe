// The lock on the rc file: another run, or a careful editor, that writes
// it meanwhile is waited for, a bounded time; and the file locked is the
// one that the path names once the lock is held.

#ifndef ZORVES_FILE_LOCK_H_
#define ZORVES_FILE_LOCK_H_

#include <sys/types.h>
#include "held_signals.h"

#include "answer.h"
#include "open_in_place.h"

// How long to wait for a lock that another program holds, in all.
struct LockWait {
  long milliseconds;
};

// Five seconds. Whoever holds the lock longer is not a run of this tool,
// and the file is left to it.
constexpr LockWait kLockWait = {5000};

enum class Lock {
  kHeld,        // the lock is ours until the descriptor is closed
  kBusy,        // another program held it all the while
  kFailed,      // a call failed; errno says why
  kSignalled,   // a signal that ends the tool came while waiting
  kChanging,    // each time, the path named another file once locked
  kOpenFailed,  // the file that the path names now could not be opened
  kMadeLeft,    // so, and a file this run made there could not be taken
                // away again
};

// Takes the exclusive lock of |fd|, waiting as |wait| says. A signal held
// by the caller that would end the tool (held_signals.h, |before| being
// the mask to give back) stops the wait at once. The wait sleeps: a
// helper process waits in flock on the same open file, and the run
// sleeps until it has the lock, such a signal comes, or time is up.
// Nothing of the helper outlives the call.
Lock lockFile(int fd, SignalMask before, LockWait wait = kLockWait);

// Whether |path|, symbolic links followed as by the open, still names
// |file|: yes; no, it names another file or none; or can't tell, errno
// saying why. A program that renames a file over the path without asking
// for the lock can do it at any moment.
Answer stillNames(const char* path, const InPlaceFile& file);

// Takes the lock of |file|, which openInPlace opened at |path|. When by
// then the path names another file, or none (an editor saved by renaming
// a new file over it; a run removed the file it had made), the lock is
// worth nothing: |file| is let go (what this run made of it taken away,
// by takeAwayMade) and the path opened and locked again, three times in
// all. Unless it returns kHeld, kOpenFailed or kMadeLeft, |file| is still
// open; a file this run made that could not be taken away is kept open
// (kChanging) so that the caller says what it left.
Lock lockNamedFile(const char* path, InPlaceFile* file, SignalMask before,
                   LockWait wait = kLockWait);

#endif  // ZORVES_FILE_LOCK_H_

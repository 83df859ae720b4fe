// Opening the rc file to rewrite it in place, and undoing what the open
// made when the run fails.

#ifndef ZORVES_OPEN_IN_PLACE_H_
#define ZORVES_OPEN_IN_PLACE_H_

#include <limits.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include "answer.h"

// A file as this run last left it, by fstat after its own last change:
// another program's write changes its size or its time stamps.
struct AsLeft {
  bool known = false;  // false when fstat could not say
  off_t size = 0;
  struct timespec mtime = {};
  struct timespec ctime = {};
};

struct InPlaceFile {
  int fd = -1;
  // Whether this run made the file, and under which name: the path, or
  // where a symbolic link at the path led. The name is then synced with
  // its directory once the file is whole.
  bool created = false;
  // Whether the run may take the file away again: it made it and, as far
  // as it can tell, nobody has written it since.
  bool own = false;
  char name[PATH_MAX] = {};
  // The file that was opened, so that a name is only ever removed while
  // it still stands for this file.
  dev_t dev = 0;
  ino_t ino = 0;
  bool regular = false;  // a regular file, rather than a FIFO or device
  // The file this run made, as it left it last.
  AsLeft left;
};

// Records in |left| the state of the file open on |fd| as this run
// leaves it now, after a change of its own.
void noteLeft(int fd, AsLeft* left);

// Whether the file open on |fd| is still as |left| recorded it: yes; no,
// another program changed it; or can't tell (nothing was recorded, or
// fstat fails).
Answer stillAsLeft(int fd, const AsLeft& left);

enum class OpenResult {
  kOpen,
  kFailed,    // errno says why; nothing of this run's is left
  kMadeLeft,  // errno says why; the file this run made could not be
              // taken away (takeAwayMade) and is still there
};

// Opens |path| for writing without emptying it and without ever waiting:
// a FIFO with no reader is refused (ENXIO) rather than hanging the tool.
// A missing file is made with mode 0666 less the umask; a symbolic link
// to a missing file makes the file it names. The descriptor is never 0, 1
// or 2, so that a prompt or a message can never land in the file when the
// tool was started with one of those closed. A file made and then not
// opened as it must be is taken away again by takeAwayMade.
OpenResult openInPlace(const char* path, InPlaceFile* file);

// Whether openInPlace could open |path| now, told without opening it,
// by the open's own rules: links followed as the open follows them, to
// the directory where a missing target would be made; 0, or the errno
// that says why not (a missing directory, no permission, a read-only
// file system, an immutable or append-only file, a directory or socket
// at the path, a loop of links). It changes nothing, touches no time
// stamp and never waits: a FIFO at the path is not opened, and whether
// it has a reader is left to the open.
int writableNow(const char* path);

// What takeAwayMade did with the file this run made.
enum class TakenAway {
  kRemoved,   // the name is gone, with nothing of anyone else's
  kGone,      // the name stood for nothing, and the file is gone
  kReplaced,  // the name stood for another program's file, and this
              // run's is gone: left be
  kTheirs,    // another program holds its lock or has changed it: left
              // as it is
  kEmptied,   // emptied, but the name could not be removed
  kCantTell,  // a look failed, or the file lives on under another name
              // (its directory moved): left as it is
};

// The one place that takes away a file this run made, file->fd still
// open: it empties it and removes its name. It acts only while this run
// holds the lock of that very file (taken here without waiting if it is
// not held yet), and only after it has looked that the name still stands
// for the file and that the file is as this run left it last
// (stillAsLeft): what another program wrote is never taken away.
TakenAway takeAwayMade(const InPlaceFile& file);

// Syncs the directory that holds the name openInPlace made, so that the
// name survives a power cut as well as the contents: yes; no, the sync
// failed (errno says why); or can't tell, as the directory cannot be
// opened to ask (search but no read permission, no descriptor to spare)
// or its file system cannot sync a directory.
Answer syncCreatedName(const InPlaceFile& file);

#endif  // ZORVES_OPEN_IN_PLACE_H_

// Opening the rc file to rewrite it in place, and undoing what the open
// made when the run fails.

#ifndef ZORVES_OPEN_IN_PLACE_H_
#define ZORVES_OPEN_IN_PLACE_H_

#include <limits.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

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
  // The time stamps of the file this run made, as it left it last: empty
  // and with these, it holds nothing of anyone else's.
  struct timespec mtime = {};
  struct timespec ctime = {};
};

// Whether |st| is the file that this run made, as it left it: the same
// file, empty, and not changed since.
bool asMade(const InPlaceFile& file, const struct stat& st);

// Takes |st|, this run's own last change of the file it made, as the
// state it is to find when it removes it.
void noteMade(InPlaceFile* file, const struct stat& st);

// Opens |path| for writing without emptying it and without ever waiting:
// a FIFO with no reader is refused (ENXIO) rather than hanging the tool.
// A missing file is made with mode 0666 less the umask; a symbolic link
// to a missing file makes the file it names. The descriptor is never 0, 1
// or 2, so that a prompt or a message can never land in the file when the
// tool was started with one of those closed. Returns false with errno set.
bool openInPlace(const char* path, InPlaceFile* file);

// Whether openInPlace could open |path| now, told without opening it,
// by the open's own rules: links followed as the open follows them, to
// the directory where a missing target would be made; 0, or the errno
// that says why not (a missing directory, no permission, a read-only
// file system, an immutable or append-only file, a directory or socket
// at the path, a loop of links). It changes nothing, touches no time
// stamp and never waits: a FIFO at the path is not opened, and whether
// it has a reader is left to the open.
int writableNow(const char* path);

// Removes the file that openInPlace made, if its name still stands for
// it and it is still as this run left it (asMade): what another program
// wrote into it is never taken away. Returns false when it is still
// there.
bool removeCreated(const InPlaceFile& file);

// Syncs the directory that holds the name openInPlace made, so that the
// name survives a power cut as well as the contents. A directory that
// cannot be opened to ask is passed over. Returns false with errno set
// when the sync itself fails.
bool syncCreatedName(const InPlaceFile& file);

#endif  // ZORVES_OPEN_IN_PLACE_H_

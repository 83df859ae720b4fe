// The one door to the rc file: whether it can be written now, and the
// write that replaces the whole file, in place, with new bytes. It knows
// nothing of what the bytes say, only that they are whole lines.

#ifndef ZORVES_RCFILE_H_
#define ZORVES_RCFILE_H_

#include <cstddef>
#include <cstdio>

// Whether writeRcfile could open |path| now: 0, or the errno that says
// why not. It opens nothing, changes nothing and never waits.
int rcfileWritableNow(const char* path);

// What the caller shows the user once the file is open, before a byte of
// it changes. |show| returns false, with errno set, when that could not
// be shown (a reader that went away): the run then leaves the file as it
// was. |fd| is the descriptor it goes out on: until that can take it, a
// signal still ends the run with the old file.
struct OpenedNotice {
  bool (*show)(const void* context);
  const void* context;
  int fd;
};

// What the caller does while writeRcfile holds signals: |first| once
// they are held, before the file is opened; |last| just before they are
// given back, which for a FIFO or a device is before it is written. A
// signal that comes meanwhile takes effect only after |last|. Either may
// be null.
struct WhileHeld {
  void (*first)(void* context);
  void (*last)(void* context);
  void* context;
};

// Replaces the file at |path| with the |size| bytes of |text|, whole
// lines, writing in place. When it returns kResultWritten (exit_status.h)
// the file that the path names holds the text, synced; when it returns
// kResultFailed, the old file is as it was, unless the message on |err|
// says what it holds instead.
int writeRcfile(const char* path, const char* text, std::size_t size,
                const OpenedNotice& opened, FILE* err,
                const WhileHeld& held = {});

#endif  // ZORVES_RCFILE_H_

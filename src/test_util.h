// Helpers shared by the in-process tests.

#ifndef ZORVES_TEST_UTIL_H_
#define ZORVES_TEST_UTIL_H_

#include <cstdio>
#include <string>

#include "input.h"

// A fresh directory under $TMPDIR (or /tmp), removed with all it holds.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The path of |name| inside the directory.
  std::string path(const char* name) const;

 private:
  std::string dir_;
};

// An anonymous temporary file holding |contents|, rewound for reading.
FILE* streamWith(const std::string& contents);

// An input over an anonymous temporary file holding |contents|: a real
// descriptor, as standard input redirected from a file is.
class InputWith {
 public:
  explicit InputWith(const std::string& contents);
  ~InputWith();
  InputWith(const InputWith&) = delete;
  InputWith& operator=(const InputWith&) = delete;

  Input* get() {
    return &in_;
  }

 private:
  FILE* file_;
  Input in_;
};

// Everything written to |stream| so far; closes it.
std::string drain(FILE* stream);

// The whole of the file at |path|, or false if it cannot be read.
bool readFile(const std::string& path, std::string* contents);

void writeFile(const std::string& path, const std::string& contents);

bool fileExists(const std::string& path);

// Gives signal |sig| a known start for as long as it lives: the action
// the default (or to ignore it), and not blocked; puts back what the test
// inherited afterwards. A test cannot rely on what it inherits: make and
// ninja start programs with the C library's own numbers (32, 33)
// ignored, nohup with SIGHUP ignored. It uses the kernel's own calls,
// which take those numbers as well, unlike the C library's.
class SignalStart {
 public:
  enum Action { kDefault, kIgnored };
  SignalStart(int sig, Action action);
  ~SignalStart();
  SignalStart(const SignalStart&) = delete;
  SignalStart& operator=(const SignalStart&) = delete;

 private:
  // The kernel's own record of an action (x86-64, arm64 and the other
  // generic layouts).
  struct KernelAction {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    unsigned long long mask;
  };
  int sig_;
  KernelAction old_;
  unsigned long long oldMask_;
};

#endif  // ZORVES_TEST_UTIL_H_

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

#endif  // ZORVES_TEST_UTIL_H_

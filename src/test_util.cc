/*
 * Test helpers: a temporary directory removed with everything in it; anonymous streams and inputs
 * preloaded with text; whole-file reads and writes; and SignalStart. SignalStart sets one signal's
 * action and unblocks it through the kernel's own calls, then puts both back when it is destroyed.
 */
#include "test_util.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

TempDir::TempDir() {
  const char* tmp = getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr ? tmp : "/tmp") + "/zorves-test.XXXXXX";
  // mkdtemp fills in the XXXXXX in place, so pattern then names the directory made. On failure,
  // the test is marked failed and carries on.
  if (mkdtemp(pattern.data()) == nullptr)
    ADD_FAILURE() << "mkdtemp " << pattern;
  dir_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code form never throws from the destructor; a removal that fails is ignored.
  std::filesystem::remove_all(dir_, ignored);
}

std::string TempDir::path(const char* name) const {
  return dir_ + "/" + name;
}

FILE* streamWith(const std::string& contents) {
  FILE* stream = tmpfile();
  if (stream == nullptr) {
    ADD_FAILURE() << "tmpfile";
    return nullptr;
  }
  fwrite(contents.data(), 1, contents.size(), stream);
  // fwrite leaves the position at the end; rewinding lets a reader start at the first byte.
  rewind(stream);
  return stream;
}

InputWith::InputWith(const std::string& contents)
    : file_(streamWith(contents)) {
  initInput(&in_, file_ != nullptr ? fileno(file_) : -1);
}

InputWith::~InputWith() {
  if (file_ != nullptr)
    fclose(file_);
}

std::string drain(FILE* stream) {
  std::string contents;
  // Rewound so the whole stream is read, whatever its current position. The stream is closed
  // afterwards, so the caller must not use it again.
  rewind(stream);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, stream)) > 0)
    contents.append(buf, n);
  fclose(stream);
  return contents;
}

bool readFile(const std::string& path, std::string* contents) {
  FILE* file = fopen(path.c_str(), "r");
  if (file == nullptr)
    return false;
  *contents = drain(file);
  return true;
}

void writeFile(const std::string& path, const std::string& contents) {
  FILE* file = fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr) << path;
  fwrite(contents.data(), 1, contents.size(), file);
  ASSERT_EQ(fclose(file), 0);
}

bool fileExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

SignalStart::SignalStart(int sig, Action action)
    : sig_(sig), old_(), oldMask_(0) {
  KernelAction now = {};
  now.handler = action == kIgnored ? SIG_IGN : SIG_DFL;
  // The size passed is the kernel's 8-byte signal set, which these calls require, not the C
  // library's larger sigset_t.
  if (syscall(SYS_rt_sigaction, sig, &now, &old_, sizeof now.mask) != 0)
    ADD_FAILURE() << "rt_sigaction " << sig;
  // Bit sig - 1 stands for signal sig: for SIGHUP, number 1, the mask is 1.
  unsigned long long just = 1ULL << (sig - 1);
  if (syscall(SYS_rt_sigprocmask, SIG_UNBLOCK, &just, &oldMask_, sizeof just) !=
      0)
    ADD_FAILURE() << "rt_sigprocmask " << sig;
}

SignalStart::~SignalStart() {
  syscall(SYS_rt_sigprocmask, SIG_SETMASK, &oldMask_, nullptr, sizeof oldMask_);
  syscall(SYS_rt_sigaction, sig_, &old_, nullptr, sizeof old_.mask);
}

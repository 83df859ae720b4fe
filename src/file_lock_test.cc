#include "file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "held_signals.h"
#include "test_util.h"

namespace {

constexpr LockWait kShortWait = {2};

class FileLock : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.path(".zorvesrc");
    writeFile(path_, "OLD\n");
    holder_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder_, 0);
  }
  void TearDown() override {
    close(holder_);
  }

  TempDir dir_;
  std::string path_;
  int holder_ = -1;  // another program's descriptor of the file
  SignalMask none_ = 0;
};

TEST_F(FileLock, WaitsABoundedTimeThenGivesUp) {
  InPlaceFile file;
  ASSERT_EQ(openInPlace(path_.c_str(), &file), OpenResult::kOpen);
  ASSERT_EQ(flock(holder_, LOCK_EX), 0);
  EXPECT_EQ(lockFile(file.fd, none_, kShortWait), Lock::kBusy);
  ASSERT_EQ(flock(holder_, LOCK_UN), 0);
  EXPECT_EQ(lockFile(file.fd, none_, kShortWait), Lock::kHeld);
  // Now the other program waits.
  EXPECT_NE(flock(holder_, LOCK_EX | LOCK_NB), 0);
  close(file.fd);
}

TEST_F(FileLock, ASignalThatWouldEndTheToolStopsTheWait) {
  InPlaceFile file;
  ASSERT_EQ(openInPlace(path_.c_str(), &file), OpenResult::kOpen);
  ASSERT_EQ(flock(holder_, LOCK_EX), 0);
  SignalStart usr2Start(SIGUSR2, SignalStart::kDefault);
  SignalMask before;
  ASSERT_TRUE(holdSignals(&before));
  raise(SIGUSR2);
  Lock lock = lockFile(file.fd, before, kShortWait);
  sigset_t usr2;
  sigemptyset(&usr2);
  sigaddset(&usr2, SIGUSR2);
  const struct timespec now = {0, 0};
  sigtimedwait(&usr2, nullptr, &now);
  releaseSignals(before);
  EXPECT_EQ(lock, Lock::kSignalled);
  close(file.fd);
}

TEST_F(FileLock, LocksTheFileThatThePathNamesNow) {
  InPlaceFile file;
  ASSERT_EQ(openInPlace(path_.c_str(), &file), OpenResult::kOpen);
  // An editor saves by renaming its new file over the old one.
  std::string saved = dir_.path("saved");
  writeFile(saved, "EDITED\n");
  ASSERT_EQ(rename(saved.c_str(), path_.c_str()), 0);
  ASSERT_EQ(lockNamedFile(path_.c_str(), &file, none_, kShortWait),
            Lock::kHeld);
  struct stat named;
  ASSERT_EQ(stat(path_.c_str(), &named), 0);
  EXPECT_EQ(file.ino, named.st_ino);
  close(file.fd);
}

TEST_F(FileLock, MakesAgainTheFileThatWasRemoved) {
  ASSERT_EQ(unlink(path_.c_str()), 0);
  InPlaceFile file;
  ASSERT_EQ(openInPlace(path_.c_str(), &file), OpenResult::kOpen);
  ASSERT_TRUE(file.created);
  // Another run that made it too, and failed, took it away.
  ASSERT_EQ(unlink(path_.c_str()), 0);
  ASSERT_EQ(lockNamedFile(path_.c_str(), &file, none_, kShortWait),
            Lock::kHeld);
  EXPECT_TRUE(file.created);
  EXPECT_TRUE(fileExists(path_));
  close(file.fd);
}

// Another run wrote its lines between this run's create and its lock: the
// file is that run's now, and nothing this run does takes it away.
TEST_F(FileLock, AFileWrittenBeforeTheLockIsNoLongerThisRunsOwn) {
  ASSERT_EQ(unlink(path_.c_str()), 0);
  InPlaceFile file;
  ASSERT_EQ(openInPlace(path_.c_str(), &file), OpenResult::kOpen);
  ASSERT_TRUE(file.created);
  writeFile(path_, "OTHER RUN\n");
  ASSERT_EQ(lockNamedFile(path_.c_str(), &file, none_, kShortWait),
            Lock::kHeld);
  EXPECT_FALSE(file.own);
  // The run made the name all the same: it is synced with its directory.
  EXPECT_TRUE(file.created);
  close(file.fd);
  InPlaceFile made;
  ASSERT_EQ(unlink(path_.c_str()), 0);
  ASSERT_EQ(openInPlace(path_.c_str(), &made), OpenResult::kOpen);
  writeFile(path_, "OTHER RUN\n");
  EXPECT_EQ(takeAwayMade(made), TakenAway::kTheirs);
  EXPECT_TRUE(fileExists(path_));
  close(made.fd);
}

}  // namespace

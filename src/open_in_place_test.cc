#include "open_in_place.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "test_util.h"

namespace {

// What another program does to the file this run made, between the
// create and the take-away; and what takeAwayMade must then do.
enum class Meanwhile {
  kNothing,
  kThisRunWrote,  // this run's own change, noted as it left it
  kHoldsLock,
  kWrites,
  kRemoves,
  kRenamesOver,
  kMovesDirectory,  // the file lives on, under the directory's new name
};

TEST(TakeAwayMade, TakesAwayOnlyWhatIsAsThisRunLeftIt) {
  struct Case {
    const char* name;
    Meanwhile meanwhile;
    TakenAway taken;
    const char* left;  // what the path holds then; nullptr for nothing
  } const cases[] = {
      {"untouched", Meanwhile::kNothing, TakenAway::kRemoved, nullptr},
      {"written by this run", Meanwhile::kThisRunWrote, TakenAway::kRemoved,
       nullptr},
      {"locked by another", Meanwhile::kHoldsLock, TakenAway::kTheirs, ""},
      {"written by another", Meanwhile::kWrites, TakenAway::kTheirs, "OTHER\n"},
      {"removed by another", Meanwhile::kRemoves, TakenAway::kGone, nullptr},
      {"replaced by another", Meanwhile::kRenamesOver, TakenAway::kReplaced,
       "EDITED\n"},
      {"directory moved away", Meanwhile::kMovesDirectory, TakenAway::kCantTell,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string home = dir.path("home");
    std::string moved = dir.path("moved");
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    std::string path = home + "/.zorvesrc";
    InPlaceFile file;
    ASSERT_EQ(openInPlace(path.c_str(), &file), OpenResult::kOpen);
    ASSERT_TRUE(file.own);
    int other = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    switch (c.meanwhile) {
      case Meanwhile::kNothing:
        break;
      case Meanwhile::kThisRunWrote:
        ASSERT_EQ(write(file.fd, "MINE\n", 5), 5);
        noteLeft(file.fd, &file.left);
        break;
      case Meanwhile::kHoldsLock:
        ASSERT_EQ(flock(other, LOCK_EX), 0);
        break;
      case Meanwhile::kWrites:
        ASSERT_EQ(write(other, "OTHER\n", 6), 6);
        break;
      case Meanwhile::kRemoves:
        ASSERT_EQ(unlink(path.c_str()), 0);
        break;
      case Meanwhile::kMovesDirectory:
        ASSERT_EQ(rename(home.c_str(), moved.c_str()), 0);
        ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
        break;
      case Meanwhile::kRenamesOver: {
        std::string saved = home + "/saved";
        writeFile(saved, "EDITED\n");
        ASSERT_EQ(rename(saved.c_str(), path.c_str()), 0);
        break;
      }
    }
    EXPECT_EQ(takeAwayMade(file), c.taken);
    std::string now;
    if (c.left == nullptr) {
      EXPECT_FALSE(fileExists(path));
    } else {
      ASSERT_TRUE(readFile(path, &now));
      EXPECT_EQ(now, c.left);
    }
    EXPECT_EQ(fileExists(moved + "/.zorvesrc"),
              c.meanwhile == Meanwhile::kMovesDirectory);
    close(other);
    close(file.fd);
  }
}

// A file whose state as made this run never saw (its fstat failed)
// cannot be told from another program's: it stays.
TEST(TakeAwayMade, LeavesAFileItNeverSawAsMade) {
  TempDir dir;
  std::string path = dir.path(".zorvesrc");
  InPlaceFile file;
  ASSERT_EQ(openInPlace(path.c_str(), &file), OpenResult::kOpen);
  file.left.known = false;
  EXPECT_EQ(takeAwayMade(file), TakenAway::kCantTell);
  EXPECT_TRUE(fileExists(path));
  close(file.fd);
}

}  // namespace

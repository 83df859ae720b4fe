#include "rcfile_path.h"

#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "test_util.h"

namespace {

TEST(RcfilePath, BuildsFromHome) {
  struct Case {
    const char* home;
    const char* path;
  } const cases[] = {
      {"/home/ann", "/home/ann/.zorvesrc"},
      // Taken verbatim: a trailing slash doubles, which still names the file.
      {"/home/ann/", "/home/ann//.zorvesrc"},
      {"/", "//.zorvesrc"},
      {"relative dir", "relative dir/.zorvesrc"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(buildRcfilePath(c.home), RcfilePathResult::kOk) << c.home;
    EXPECT_STREQ(zorve_rcfile, c.path);
  }
}

TEST(RcfilePath, LongestHomeFillsTheBuffer) {
  std::string home(kMaxHomeLength, 'h');
  ASSERT_EQ(home.size(), 119U);
  ASSERT_EQ(buildRcfilePath(home.c_str()), RcfilePathResult::kOk);
  EXPECT_EQ(std::string(zorve_rcfile), home + "/.zorvesrc");
  EXPECT_EQ(strlen(zorve_rcfile), kRcfilePathSize - 1);
}

TEST(RcfilePath, RefusesWhatCannotBeAHome) {
  std::string tooLong(kMaxHomeLength + 1, 'h');
  std::string huge(1 << 20, 'h');
  struct Case {
    const char* home;
    RcfilePathResult result;
  } const cases[] = {
      {nullptr, RcfilePathResult::kNoHome},
      {"", RcfilePathResult::kNoHome},
      {tooLong.c_str(), RcfilePathResult::kTooLong},
      {huge.c_str(), RcfilePathResult::kTooLong},
  };
  for (const Case& c : cases) {
    // A path left over from before must not survive a refusal.
    ASSERT_EQ(buildRcfilePath("/home/ann"), RcfilePathResult::kOk);
    EXPECT_EQ(buildRcfilePath(c.home), c.result);
    EXPECT_STREQ(zorve_rcfile, "");
  }
}

TEST(RcfilePath, TellsAStreamOnTheFileItself) {
  TempDir dir;
  std::string file = dir.path(".zorvesrc");
  std::string other = dir.path("other");
  std::string link = dir.path("link");
  std::string toNull = dir.path("null");
  writeFile(file, "OLD\n");
  writeFile(other, "");
  ASSERT_EQ(symlink(".zorvesrc", link.c_str()), 0);
  ASSERT_EQ(symlink("/dev/null", toNull.c_str()), 0);
  struct Case {
    std::string path;
    const char* streamOn;
    bool same;
  } const cases[] = {
      {file, file.c_str(), true},
      // The path through a link names the same file.
      {link, file.c_str(), true},
      {file, other.c_str(), false},
      {dir.path("missing"), file.c_str(), false},
      // A device on both sides is no conflict.
      {toNull, "/dev/null", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " and a stream on " + c.streamOn);
    FILE* stream = fopen(c.streamOn, "a");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(isRcfile(c.path.c_str(), stream), c.same);
    fclose(stream);
  }
  // A stream of the program's own has no file at all.
  FILE* memory = tmpfile();
  EXPECT_FALSE(isRcfile(file.c_str(), memory));
  fclose(memory);
}

}  // namespace

/*
 * Checks buildRcfilePath against HOME values that it accepts and refuses. Each check reads the
 * global zorve_rcfile right after the call that filled it. Every call overwrites that one buffer,
 * so no case can rely on what an earlier one left.
 */
#include "rcfile_path.h"

#include <string>

#include <gtest/gtest.h>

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
  // kMaxHomeLength is 130 - 1 - 1 - 9 = 119: the buffer, less its NUL, the slash and the nine
  // bytes of ".zorvesrc".
  ASSERT_EQ(home.size(), 119U);
  ASSERT_EQ(buildRcfilePath(home.c_str()), RcfilePathResult::kOk);
  EXPECT_EQ(std::string(zorve_rcfile), home + "/.zorvesrc");
  // 119 + 1 + 9 = 129 bytes, the buffer's 130 less its NUL, so the longest HOME leaves no byte
  // spare.
  EXPECT_EQ(strlen(zorve_rcfile), kRcfilePathSize - 1);
}

TEST(RcfilePath, RefusesWhatCannotBeAHome) {
  std::string tooLong(kMaxHomeLength + 1, 'h');
  // A 1 MiB HOME must be refused just like one a single byte too long.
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

}  // namespace

#include "streams_apart.h"

#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "test_util.h"

namespace {

TEST(StreamsApart, TellsAStreamOnTheFileItself) {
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
    Answer same;
  } const cases[] = {
      {file, file.c_str(), Answer::kYes},
      // The path through a link names the same file.
      {link, file.c_str(), Answer::kYes},
      {file, other.c_str(), Answer::kNo},
      {dir.path("missing"), file.c_str(), Answer::kNo},
      // A device on both sides is no conflict.
      {toNull, "/dev/null", Answer::kNo},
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
  EXPECT_EQ(isRcfile(file.c_str(), memory), Answer::kNo);
  fclose(memory);
}

}  // namespace

#include "file_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "test_util.h"

namespace {

TEST(FileCalls, WritesATextAndNewlinesInOneCallWhereTheyFit) {
  TempDir dir;
  std::string path = dir.path("file");
  writeFile(path, std::string(9000, 'o'));
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct Case {
    std::string text;
    size_t newlines;
  } const cases[] = {
      {"line\n", 0},
      {"line\n", 1},
      // Newlines from more than one block, the last one in part.
      {"a\nb\n", 8996},
      {"", kNewlineBlockSize},
  };
  for (const Case& c : cases) {
    Pieces pieces;
    ASSERT_TRUE(
        textThenNewlines(c.text.data(), c.text.size(), c.newlines, &pieces));
    ASSERT_EQ(writeAll(fd, &pieces, 0), c.text.size() + c.newlines);
    std::string contents;
    ASSERT_TRUE(readFile(path, &contents));
    std::string want = c.text + std::string(c.newlines, '\n');
    EXPECT_EQ(contents.substr(0, want.size()), want);
  }
  close(fd);
  Pieces pieces;
  EXPECT_FALSE(textThenNewlines("x", 1, kMaxNewlinesInOneCall + 1, &pieces));
}

// A pipe that takes one page and then would block: the write stops
// part-way, and says how far it got and why.
TEST(FileCalls, AWriteThatStopsPartWaySaysHowFarItGot) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
  int page = fcntl(fds[1], F_SETPIPE_SZ, 4096);
  ASSERT_GT(page, 0);
  Pieces pieces;
  ASSERT_TRUE(textThenNewlines("abc\n", 4, 3 * kNewlineBlockSize, &pieces));
  errno = 0;
  size_t done = writeAll(fds[1], &pieces, -1);
  EXPECT_EQ(done, static_cast<size_t>(page));
  EXPECT_EQ(errno, EAGAIN);
  char got[5] = {};
  ASSERT_EQ(read(fds[0], got, 4), 4);
  EXPECT_STREQ(got, "abc\n");
  close(fds[0]);
  close(fds[1]);
}

}  // namespace

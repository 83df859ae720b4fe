#include "rcfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "exit_status.h"
#include "test_util.h"

namespace {

class Rcfile : public ::testing::Test {
 protected:
  // Writes two lines to |path|; returns the result and keeps the streams.
  int write(const std::string& path) {
    FILE* out = tmpfile();
    FILE* err = tmpfile();
    const Shown shown = {out, path.c_str()};
    int result = writeRcfile(path.c_str(), kTwoLines.data(), kTwoLines.size(),
                             {show, &shown, fileno(out)}, err);
    out_ = drain(out);
    err_ = drain(err);
    return result;
  }

  // What the caller shows once the file is open: here, a line that
  // holds the path, so that the tests see when and whether it came.
  struct Shown {
    FILE* out;
    const char* path;
  };

  static bool show(const void* context) {
    const auto* shown = static_cast<const Shown*>(context);
    fprintf(shown->out, "opened file ->%s<- for writing successfully.\n",
            shown->path);
    return fflush(shown->out) == 0;
  }

  std::string opened(const std::string& path) {
    return "opened file ->" + path + "<- for writing successfully.\n";
  }

  const std::string kTwoLines =
      "KeyToGrab(Up), WithModifier(Control), WithAction(NextWorkspace)\n"
      "KeyToGrab(Down), WithModifier(Mod1), WithAction(PrevWorkspace)\n";
  TempDir dir_;
  std::string out_;
  std::string err_;
};

TEST_F(Rcfile, ReplacesAnExistingFileInPlace) {
  std::string path = dir_.path(".zorvesrc");
  writeFile(path, std::string(5000, 'x') + "\n");
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);

  ASSERT_EQ(write(path), kResultWritten);
  std::string contents;
  ASSERT_TRUE(readFile(path, &contents));
  EXPECT_EQ(contents, kTwoLines);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600U);
  EXPECT_EQ(out_, opened(path));
  EXPECT_EQ(err_, "");
}

TEST_F(Rcfile, NewFileGetsTheUsualModeLessTheUmask) {
  // 0666 less the umask: each mask takes away other bits.
  struct Case {
    mode_t mask;
    mode_t mode;
  };
  for (Case c :
       {Case{027, 0640}, Case{002, 0664}, Case{0, 0666}, Case{077, 0600}}) {
    std::string path = dir_.path(".zorvesrc");
    unlink(path.c_str());
    mode_t old = umask(c.mask);
    int result = write(path);
    umask(old);
    ASSERT_EQ(result, kResultWritten);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode) << "umask " << std::oct << c.mask;
  }
}

TEST_F(Rcfile, FollowsASymbolicLink) {
  std::string target = dir_.path("real-rc");
  std::string link = dir_.path(".zorvesrc");
  writeFile(target, "old\n");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);

  ASSERT_EQ(write(link), kResultWritten);
  std::string contents;
  ASSERT_TRUE(readFile(target, &contents));
  EXPECT_EQ(contents, kTwoLines);
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(Rcfile, MakesTheFileThatALinkNamesAndNothingElse) {
  // A link to a file that does not exist yet is followed, link after
  // link, relative ones from their own directory.
  std::string dots = dir_.path("dots");
  ASSERT_EQ(mkdir(dots.c_str(), 0755), 0);
  struct Case {
    const char* name;
    std::string link;    // what .zorvesrc holds
    std::string hop;     // what dots/hop holds, where it is a link too
    std::string target;  // the file that must be made
  } const cases[] = {
      {"relative", "dots/rc", "", dots + "/rc"},
      {"absolute", dots + "/rc", "", dots + "/rc"},
      {"two links", "dots/hop", "rc", dots + "/rc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string link = dir_.path(".zorvesrc");
    std::string hop = dots + "/hop";
    ASSERT_EQ(symlink(c.link.c_str(), link.c_str()), 0);
    if (!c.hop.empty()) {
      ASSERT_EQ(symlink(c.hop.c_str(), hop.c_str()), 0);
    }

    EXPECT_EQ(write(link), kResultWritten);
    std::string contents;
    EXPECT_TRUE(readFile(c.target, &contents));
    EXPECT_EQ(contents, kTwoLines);
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    unlink(link.c_str());
    unlink(hop.c_str());
    unlink(c.target.c_str());
  }
}

TEST_F(Rcfile, CannotOpen) {
  std::string missing = dir_.path("no-such-dir/.zorvesrc");
  std::string directory = dir_.path("a-dir");
  ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
  // Two links that name each other never end in a file.
  std::string loop = dir_.path("loop");
  ASSERT_EQ(symlink("loop2", loop.c_str()), 0);
  ASSERT_EQ(symlink("loop", dir_.path("loop2").c_str()), 0);
  for (const std::string& path : {missing, directory, loop}) {
    EXPECT_EQ(write(path), kResultFailed);
    EXPECT_EQ(out_, "");
    EXPECT_EQ(err_, "zorves: Can't open menufile (" + path +
                        ") for writing. Can't really do a whole lot here, "
                        "gorbley.\n");
  }
  EXPECT_FALSE(fileExists(missing));
}

TEST_F(Rcfile, ADeviceThatCannotSyncIsNoFailure) {
  // /dev/null takes the lines but cannot be synced (EINVAL): by its
  // nature, not by a fault, so the run has done all it can.
  std::string link = dir_.path(".zorvesrc");
  ASSERT_EQ(symlink("/dev/null", link.c_str()), 0);
  EXPECT_EQ(write(link), kResultWritten);
  EXPECT_EQ(out_, opened(link));
  EXPECT_EQ(err_, "");
}

TEST_F(Rcfile, AFullDiskIsAFailure) {
  // The open succeeds, so the success message stands; the lost lines must
  // still turn the result into a failure that names the file. Not a byte
  // went in, so the device is as it was.
  std::string link = dir_.path(".zorvesrc");
  ASSERT_EQ(symlink("/dev/full", link.c_str()), 0);
  EXPECT_EQ(write(link), kResultFailed);
  EXPECT_EQ(out_, opened(link));
  EXPECT_EQ(err_, "zorves: I couldn't write " + link +
                      " (No space left on device); I left it as it was, "
                      "sorry.\n");
}

}  // namespace

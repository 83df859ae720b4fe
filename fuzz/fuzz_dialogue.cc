// libFuzzer target: arbitrary bytes as the dialogue's input, with a
// scratch file as the rc path. After each run it checks what the tool
// promises: the result is 0 or 1; with 1 no file was written; with 0 the
// file holds 1 to 20 key-grab lines, each with three words of 1 to 79
// bytes and no white space or NUL in them.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "dialogue.h"

namespace {

constexpr size_t kPathSize = 256;
// 42 fixed characters and three words of 79.
constexpr size_t kLongestLine = 42 + 3 * 79;

char gPath[kPathSize];
FILE* gSink;

void fail(const char* what) {
  fprintf(stderr, "fuzz_dialogue: %s\n", what);
  abort();
}

bool setUp() {
  const char* tmp = getenv("TMPDIR");
  snprintf(gPath, sizeof gPath, "%s/zorves-fuzz.XXXXXX",
           tmp != nullptr ? tmp : "/tmp");
  if (mkdtemp(gPath) == nullptr)
    fail("mkdtemp");
  strncat(gPath, "/.zorvesrc", sizeof gPath - strlen(gPath) - 1);
  gSink = fopen("/dev/null", "w");
  if (gSink == nullptr)
    fail("open /dev/null");
  return true;
}

bool isSpaceOrNul(char ch) {
  return ch == '\0' || ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' ||
         ch == '\f' || ch == '\r';
}

// Checks that [word, end) is a word the tool may record.
void checkWord(const char* word, const char* end) {
  size_t len = static_cast<size_t>(end - word);
  if (len < 1 || len > kAnswerSize - 1)
    fail("a word of the wrong length");
  for (const char* p = word; p < end; ++p) {
    if (isSpaceOrNul(*p))
      fail("white space or NUL in a word");
  }
}

// Expects |text| at |at|; returns what follows it.
const char* expect(const char* at, const char* end, const char* text) {
  size_t len = strlen(text);
  if (static_cast<size_t>(end - at) < len || memcmp(at, text, len) != 0)
    fail("not a key-grab line");
  return at + len;
}

// Finds |text| in [at, end); fails if it is not there.
const char* find(const char* at, const char* end, const char* text) {
  const char* found = static_cast<const char*>(
      memmem(at, static_cast<size_t>(end - at), text, strlen(text)));
  if (found == nullptr)
    fail("not a key-grab line");
  return found;
}

// One line without its newline: KeyToGrab(k), WithModifier(m), WithAction(a)
// Words hold no blanks, so the first "), With..." is the real separator.
void checkLine(const char* line, const char* end) {
  const char* key = expect(line, end, "KeyToGrab(");
  const char* keyEnd = find(key, end, "), WithModifier(");
  checkWord(key, keyEnd);
  const char* modifier = expect(keyEnd, end, "), WithModifier(");
  const char* modifierEnd = find(modifier, end, "), WithAction(");
  checkWord(modifier, modifierEnd);
  const char* action = expect(modifierEnd, end, "), WithAction(");
  if (end == action || end[-1] != ')')
    fail("line does not end in )");
  checkWord(action, end - 1);
}

void checkFile() {
  // 20 lines of at most 279 bytes; anything longer is a fault.
  static char contents[kMaxKeygrabs * kLongestLine + 2];
  FILE* file = fopen(gPath, "r");
  if (file == nullptr)
    fail("result 0 but no file");
  size_t size = fread(contents, 1, sizeof contents, file);
  fclose(file);
  if (size == sizeof contents)
    fail("file too long");
  if (size == 0 || contents[size - 1] != '\n')
    fail("file empty or not ended by a newline");
  int lines = 0;
  for (const char* line = contents; line < contents + size;) {
    const char* newline =
        static_cast<const char*>(memchr(line, '\n', contents + size - line));
    checkLine(line, newline);
    ++lines;
    line = newline + 1;
  }
  if (lines < 1 || lines > kMaxKeygrabs)
    fail("wrong number of lines");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = setUp();
  (void)ready;
  if (unlink(gPath) != 0 && access(gPath, F_OK) == 0)
    fail("cannot clear the scratch file");

  // fmemopen refuses an empty buffer; /dev/null is the same empty input.
  FILE* in = size > 0 ? fmemopen(const_cast<uint8_t*>(data), size, "r")
                      : fopen("/dev/null", "r");
  if (in == nullptr)
    fail("cannot open the input");
  int result = runKeygrabDialogue(in, gSink, gSink, gPath);
  fclose(in);

  if (result == kResultNothing) {
    if (access(gPath, F_OK) == 0)
      fail("result 1 but a file was written");
  } else if (result == kResultWritten) {
    checkFile();
  } else {
    fail("result neither 0 nor 1");
  }
  return 0;
}

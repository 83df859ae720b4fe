// libFuzzer target: arbitrary bytes as the dialogue's input, with a
// scratch file as the rc path. The first bytes are a fault plan: how the
// input splits its reads, where reads would block or are interrupted and
// where a read fails. After each run it checks what the tool promises:
// - a failed read, and only that, gives kResultFailed, and no file;
// - kResultNothing leaves no file;
// - kResultWritten leaves 1 to kMaxKeygrabs key-grab lines whose words are
//   1 to kAnswerSize - 1 bytes with no white space or control byte, each
//   a whole word of the input, never a fragment of one;
// - reads that would block or are interrupted change nothing: the same
//   plan without them gives the same result, output and file;
// - the result, the file's bytes and the number of each prompt written
//   are those of a model of the dialogue, written apart from the tool's
//   code, that knows from the input and the plan what the run must give.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "dialogue.h"
#include "dialogue_model.h"
#include "dialogue_text.h"
#include "exit_status.h"
#include "fault_stream.h"
#include "keygrab_line.h"
#include "read_word.h"

namespace {

constexpr size_t kPathSize = 256;
constexpr size_t kLongestLine = kLongestKeygrabLine;
constexpr size_t kLongestFile = kMaxKeygrabs * kLongestLine;

// The fault plan's bytes: flags (bit 7: a read error; bits 4-6: how many
// reads would block or are interrupted; bits 0-3: the most bytes a read
// gives, less one), the error's offset (two bytes, little-endian), the
// distance between those offsets.
constexpr size_t kPlanSize = 4;
constexpr uint8_t kPlanError = 0x80;
constexpr int kPlanBlocksShift = 4;
constexpr uint8_t kPlanBlocksMask = 0x07;
constexpr uint8_t kPlanChunkMask = 0x0f;
constexpr int kByteBits = 8;

constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr uint64_t kFnvPrime = 0x100000001b3ULL;

char gPath[kPathSize];

void fail(const char* what) {
  fprintf(stderr, "fuzz_dialogue: %s\n", what);
  abort();
}

char gDir[kPathSize];

// Takes the scratch folder away when the fuzzer ends after its runs or
// its time (exit). A finding ends it at once (_Exit), and leaves the
// folder with the file that the run wrote.
void cleanUp() {
  unlink(gPath);
  rmdir(gDir);
}

bool setUp() {
  const char* tmp = getenv("TMPDIR");
  // A TMPDIR too long for the buffers is refused, not cut to another
  // folder.
  int dir = snprintf(gDir, sizeof gDir, "%s/zorves-fuzz.XXXXXX",
                     tmp != nullptr ? tmp : "/tmp");
  if (dir < 0 || static_cast<size_t>(dir) >= sizeof gDir)
    fail("TMPDIR is too long");
  if (mkdtemp(gDir) == nullptr)
    fail("mkdtemp");
  int path = snprintf(gPath, sizeof gPath, "%s/.zorvesrc", gDir);
  if (path < 0 || static_cast<size_t>(path) >= sizeof gPath)
    fail("TMPDIR is too long");
  atexit(cleanUp);
  return true;
}

// The model asks the tool's questions, in the tool's order.
constexpr int kQuestions = model::kQuestions;
static_assert(kQuestions == kFields, "the model asks each of the questions");

// How each question's prompt begins, as the user sees it: enough of it
// to tell one from another, and no more than a write may split.
constexpr size_t kLongestStart = 24;

struct QuestionStarts {
  char text[kQuestions][kLongestStart + 1];
};

QuestionStarts learnQuestionStarts() {
  QuestionStarts starts = {};
  for (int q = 0; q < kQuestions; ++q) {
    const char* prompt = ::kQuestions[q].prompt;
    prompt += strspn(prompt, " ");
    strncpy(starts.text[q], prompt, kLongestStart);
  }
  return starts;
}

const QuestionStarts kQuestionStarts = learnQuestionStarts();

// A stream that keeps only an FNV-1a hash of what is written to it, and
// counts how often each question was asked.
struct Sink {
  uint64_t hash;
  int asked[kQuestions];
  // The end of what came before, so that a question split between two
  // writes is still seen.
  char tail[kLongestStart];
  size_t tailSize;
};

void countQuestions(Sink* sink, const char* buf, size_t size) {
  char window[kLongestStart + BUFSIZ];
  while (size > 0) {
    size_t take = size < BUFSIZ ? size : BUFSIZ;
    memcpy(window, sink->tail, sink->tailSize);
    memcpy(window + sink->tailSize, buf, take);
    size_t length = sink->tailSize + take;
    for (int q = 0; q < kQuestions; ++q) {
      size_t needle = strlen(kQuestionStarts.text[q]);
      // Only starts that end in the new bytes count, so none twice.
      for (const char* at = window; at + needle <= window + length; ++at) {
        at = static_cast<const char*>(
            memmem(at, static_cast<size_t>(window + length - at),
                   kQuestionStarts.text[q], needle));
        if (at == nullptr)
          break;
        if (at + needle > window + sink->tailSize)
          ++sink->asked[q];
      }
    }
    sink->tailSize = length < kLongestStart ? length : kLongestStart;
    memcpy(sink->tail, window + length - sink->tailSize, sink->tailSize);
    buf += take;
    size -= take;
  }
}

ssize_t sinkWrite(void* cookie, const char* buf, size_t size) {
  auto* sink = static_cast<Sink*>(cookie);
  for (size_t i = 0; i < size; ++i) {
    sink->hash ^= static_cast<unsigned char>(buf[i]);
    sink->hash *= kFnvPrime;
  }
  countQuestions(sink, buf, size);
  return static_cast<ssize_t>(size);
}

FILE* openSink(Sink* sink) {
  *sink = Sink{};
  sink->hash = kFnvOffset;
  cookie_io_functions_t io = {nullptr, sinkWrite, nullptr, nullptr};
  FILE* stream = fopencookie(sink, "w", io);
  if (stream == nullptr)
    fail("fopencookie");
  return stream;
}

// What one run of the dialogue left behind.
struct Run {
  int result;
  bool errorGiven;
  uint64_t outHash;
  uint64_t errHash;
  int asked[kQuestions];
  bool fileExists;
  size_t fileSize;
  char file[kLongestFile + 1];
};

Run gRun;
Run gRunWithoutBlocks;

void runDialogue(FaultStream stream, Run* run) {
  if (unlink(gPath) != 0 && access(gPath, F_OK) == 0)
    fail("cannot clear the scratch file");
  static Input in;
  initFaultInput(&in, &stream);
  Sink outSink;
  Sink errSink;
  FILE* out = openSink(&outSink);
  FILE* err = openSink(&errSink);
  run->result = runKeygrabDialogue(&in, out, err, gPath);
  fclose(out);
  fclose(err);
  run->outHash = outSink.hash;
  run->errHash = errSink.hash;
  memcpy(run->asked, outSink.asked, sizeof run->asked);
  run->errorGiven = stream.errorGiven;

  run->fileSize = 0;
  FILE* file = fopen(gPath, "r");
  run->fileExists = file != nullptr;
  if (file != nullptr) {
    run->fileSize = fread(run->file, 1, sizeof run->file, file);
    fclose(file);
  }
}

// Whether [word, word + len) stands in |text| as a whole word.
bool occursAsWord(const char* text, size_t size, const char* word, size_t len) {
  for (const char* at = text; at + len <= text + size; ++at) {
    at = static_cast<const char*>(
        memmem(at, static_cast<size_t>(text + size - at), word, len));
    if (at == nullptr)
      return false;
    bool startsWord = at == text || isWordSpace(at[-1]);
    bool endsWord = at + len == text + size || isWordSpace(at[len]);
    if (startsWord && endsWord)
      return true;
  }
  return false;
}

// Checks that [word, end) is a word the tool may record from |text|.
void checkWord(const char* word, const char* end, const char* text,
               size_t size) {
  size_t len = static_cast<size_t>(end - word);
  if (len < 1 || len > kAnswerSize - 1)
    fail("a word of the wrong length");
  for (const char* p = word; p < end; ++p) {
    auto ch = static_cast<unsigned char>(*p);
    if (ch == '\0' || isWordSpace(ch) || isControl(ch))
      fail("white space or a control byte in a word");
  }
  if (!occursAsWord(text, size, word, len))
    fail("a recorded word that is no whole word of the input");
}

// The fixed parts of a key-grab line, taken from the tool's own format:
// what stands before the first word, between each word and the next, and
// after the last (newline included).
constexpr int kParts = kFields + 1;

struct LineParts {
  char text[kKeygrabLineSize];
  const char* part[kParts];
  size_t length[kParts];
};

LineParts gParts;

bool learnLineParts() {
  // Bytes that no recorded word can hold mark where the words go: the
  // control bytes 1, 2, 3... in the order of the line's words.
  Answers marks = {};
  for (int i = 0; i < kFields; ++i)
    marks.word[i][0] = static_cast<char>(i + 1);
  formatKeygrabLine(gParts.text, marks);
  const char* at = gParts.text;
  for (int i = 0; i < kParts; ++i) {
    const char* end = i < kFields ? strchr(at, i + 1) : at + strlen(at);
    if (end == nullptr)
      fail("cannot learn the line format");
    gParts.part[i] = at;
    gParts.length[i] = static_cast<size_t>(end - at);
    at = end + 1;
  }
  return true;
}

// Checks one line, newline included: the fixed parts with a word between
// each two. Words hold no white space, so the first occurrence of
// each fixed part after a word is the one that ends it.
void checkLine(const char* line, const char* end, const char* text,
               size_t size) {
  if (static_cast<size_t>(end - line) < gParts.length[0] ||
      memcmp(line, gParts.part[0], gParts.length[0]) != 0)
    fail("not a key-grab line");
  const char* word = line + gParts.length[0];
  for (int i = 1; i < kParts; ++i) {
    const char* wordEnd;
    if (i < kFields) {
      wordEnd =
          static_cast<const char*>(memmem(word, static_cast<size_t>(end - word),
                                          gParts.part[i], gParts.length[i]));
    } else {
      wordEnd = end - gParts.length[kFields];
      if (wordEnd < word ||
          memcmp(wordEnd, gParts.part[kFields], gParts.length[kFields]) != 0)
        wordEnd = nullptr;
    }
    if (wordEnd == nullptr)
      fail("not a key-grab line");
    checkWord(word, wordEnd, text, size);
    word = wordEnd + gParts.length[i];
  }
}

void checkFile(const Run& run, const char* text, size_t size) {
  if (!run.fileExists)
    fail("result 0 but no file");
  if (run.fileSize > kLongestFile)
    fail("file too long");
  if (run.fileSize == 0 || run.file[run.fileSize - 1] != '\n')
    fail("file empty or not ended by a newline");
  int lines = 0;
  const char* end = run.file + run.fileSize;
  for (const char* line = run.file; line < end;) {
    const char* next =
        static_cast<const char*>(memchr(line, '\n', end - line)) + 1;
    checkLine(line, next, text, size);
    ++lines;
    line = next;
  }
  if (lines < 1 || lines > kMaxKeygrabs)
    fail("wrong number of lines");
}

void checkRun(const Run& run, const char* text, size_t size) {
  if (run.errorGiven != (run.result == kResultFailed))
    fail("a failed read and a failed result do not go together");
  if (run.result == kResultWritten)
    checkFile(run, text, size);
  else if (run.result == kResultNothing || run.result == kResultFailed) {
    if (run.fileExists)
      fail("a file was written, but the result says not");
  } else {
    fail("result neither 0, 1 nor -1");
  }
}

model::Outcome gModel;

void checkAgainstModel(const Run& run, const FaultStream& stream) {
  model::run({stream.data, stream.size, stream.errorAt}, &gModel);
  if (run.result != gModel.result)
    fail("the result is not the model's");
  if (run.result == kResultWritten &&
      (run.fileSize != gModel.fileSize ||
       memcmp(run.file, gModel.file, gModel.fileSize) != 0))
    fail("the file is not the model's");
  if (memcmp(run.asked, gModel.asked, sizeof gModel.asked) != 0)
    fail("the questions asked are not the model's");
}

bool sameRun(const Run& a, const Run& b) {
  return a.result == b.result && a.errorGiven == b.errorGiven &&
         memcmp(a.asked, b.asked, sizeof a.asked) == 0 &&
         a.outHash == b.outHash && a.errHash == b.errHash &&
         a.fileExists == b.fileExists && a.fileSize == b.fileSize &&
         memcmp(a.file, b.file, a.fileSize) == 0;
}

// Takes the fault plan off the front of the input, when there is one.
FaultStream makePlan(const uint8_t** data, size_t* size) {
  FaultStream stream;
  if (*size < kPlanSize)
    return stream;
  const uint8_t* plan = *data;
  stream.chunk = 1 + (plan[0] & kPlanChunkMask);
  stream.blocks = (plan[0] >> kPlanBlocksShift) & kPlanBlocksMask;
  if ((plan[0] & kPlanError) != 0)
    stream.errorAt = plan[1] | static_cast<size_t>(plan[2]) << kByteBits;
  for (int i = 0; i < stream.blocks; ++i)
    stream.blockAt[i] = static_cast<size_t>(i) * plan[3];
  *data += kPlanSize;
  *size -= kPlanSize;
  return stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = setUp() && learnLineParts();
  (void)ready;

  FaultStream stream = makePlan(&data, &size);
  const char* text = reinterpret_cast<const char*>(data);
  stream.data = text;
  stream.size = size;

  runDialogue(stream, &gRun);
  checkRun(gRun, text, size);
  checkAgainstModel(gRun, stream);
  if (stream.blocks > 0) {
    stream.blocks = 0;
    runDialogue(stream, &gRunWithoutBlocks);
    if (!sameRun(gRun, gRunWithoutBlocks))
      fail("reads that would block or were interrupted changed the outcome");
  }
  return 0;
}

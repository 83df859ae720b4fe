// replay_corpus FILE_OR_DIR...: runs the fuzz target once on each file
// named, or on each file of each folder named, as libFuzzer would, with
// any compiler and no libFuzzer: the dev build replays fuzz/corpus this
// way, so that a change to the tool or to the model that the harness
// would catch fails the ordinary test run. The target aborts on the first
// input whose run disagrees with the model; this says which input it was.

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// libFuzzer's own default for an input's length is 4096 bytes.
constexpr size_t kLongestInput = 1 << 16;
constexpr size_t kPathSize = 4096;

uint8_t gInput[kLongestInput + 1];

bool replayFile(const char* path) {
  FILE* file = fopen(path, "rb");
  if (file == nullptr) {
    fprintf(stderr, "replay_corpus: %s: %s\n", path, strerror(errno));
    return false;
  }
  size_t size = fread(gInput, 1, sizeof gInput, file);
  bool failed = ferror(file) != 0;
  fclose(file);
  if (failed || size > kLongestInput) {
    fprintf(stderr, "replay_corpus: %s: %s\n", path,
            failed ? "cannot be read" : "longer than an input may be");
    return false;
  }
  fprintf(stderr, "replay_corpus: %s\n", path);
  LLVMFuzzerTestOneInput(gInput, size);
  return true;
}

// Replays |path|, a file or a folder of files; counts the inputs run.
bool replay(const char* path, int* ran) {
  struct stat st;
  if (stat(path, &st) != 0) {
    fprintf(stderr, "replay_corpus: %s: %s\n", path, strerror(errno));
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    ++*ran;
    return replayFile(path);
  }
  DIR* dir = opendir(path);
  if (dir == nullptr) {
    fprintf(stderr, "replay_corpus: %s: %s\n", path, strerror(errno));
    return false;
  }
  bool ok = true;
  while (const struct dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.')
      continue;
    char inner[kPathSize];
    if (snprintf(inner, sizeof inner, "%s/%s", path, entry->d_name) >=
        static_cast<int>(sizeof inner)) {
      fprintf(stderr, "replay_corpus: %s/%s: path too long\n", path,
              entry->d_name);
      ok = false;
      continue;
    }
    ++*ran;
    ok = replayFile(inner) && ok;
  }
  closedir(dir);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fputs("usage: replay_corpus FILE_OR_DIR...\n", stderr);
    return 2;
  }
  bool ok = true;
  int ran = 0;
  for (int i = 1; i < argc; ++i)
    ok = replay(argv[i], &ran) && ok;
  if (ran == 0) {
    fputs("replay_corpus: no input to replay\n", stderr);
    return 1;
  }
  return ok ? 0 : 1;
}

// A model of the dialogue for the fuzzer: from the input alone, and the
// byte at which reads fail, what a run must give. It shares nothing with
// the tool's code: its own idea of white space, of a word that cannot be
// recorded, of the line format.

#ifndef ZORVES_FUZZ_DIALOGUE_MODEL_H_
#define ZORVES_FUZZ_DIALOGUE_MODEL_H_

#include <cstddef>

namespace model {

constexpr int kEntries = 20;
constexpr std::size_t kLongestWord = 79;
constexpr std::size_t kFixedPartOfLine = 42;
constexpr std::size_t kLongestFile =
    kEntries * (kFixedPartOfLine + 3 * kLongestWord);

// The key, modifier and action questions, in that order.
constexpr int kQuestions = 3;

// The input as the tool's reads see it: the byte at |errorAt| and all
// after it can never be read.
struct Input {
  const char* text;
  std::size_t size;
  std::size_t errorAt;
};

struct Outcome {
  int result;  // 0 written, 1 nothing recorded, -1 failed
  int asked[kQuestions];
  char file[kLongestFile];
  std::size_t fileSize;
};

// Runs the dialogue on |input| as the tool must.
void run(Input input, Outcome* out);

}  // namespace model

#endif  // ZORVES_FUZZ_DIALOGUE_MODEL_H_

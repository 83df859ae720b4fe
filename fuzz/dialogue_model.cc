#include "dialogue_model.h"

#include <cstring>

namespace model {
namespace {

bool isSpace(unsigned char ch) {
  return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' ||
         ch == '\r';
}

// NUL, DEL, and the bytes below the blank that are not white space.
bool isUnrecordable(unsigned char ch) {
  constexpr unsigned char kDel = 0x7f;
  return ch == 0 || ch == kDel || (ch < ' ' && !isSpace(ch));
}

enum class Read { kWord, kEnd, kFailed };

bool isQuit(const char* keyWord) {
  return keyWord[0] == 'q' || keyWord[0] == 'Q';
}

// Where the reads have got to in the input.
struct Cursor {
  Input input;
  size_t pos;
};

// Reads the next word into [*word, *word + *length). The white space
// after it stays unread, but to see where the word ends the tool must
// read the byte after it, so that byte must be readable too.
Read readWord(Cursor* in, const char** word, size_t* length) {
  for (;; ++in->pos) {
    if (in->pos >= in->input.errorAt)
      return Read::kFailed;
    if (in->pos >= in->input.size)
      return Read::kEnd;
    if (!isSpace(static_cast<unsigned char>(in->input.text[in->pos])))
      break;
  }
  size_t start = in->pos;
  for (;; ++in->pos) {
    if (in->pos >= in->input.errorAt)
      return Read::kFailed;
    if (in->pos >= in->input.size ||
        isSpace(static_cast<unsigned char>(in->input.text[in->pos])))
      break;
  }
  *word = in->input.text + start;
  *length = in->pos - start;
  return Read::kWord;
}

bool recordable(const char* word, size_t length) {
  if (length > kLongestWord)
    return false;
  for (size_t i = 0; i < length; ++i) {
    if (isUnrecordable(static_cast<unsigned char>(word[i])))
      return false;
  }
  return true;
}

// Asks question |q| until it gets a word it takes, as the tool does. A
// key word that begins with q or Q is taken whatever else it is.
Read ask(Cursor* in, int q, Outcome* out, const char** word, size_t* length) {
  for (;;) {
    ++out->asked[q];
    Read read = readWord(in, word, length);
    if (read != Read::kWord)
      return read;
    if (q == 0 && isQuit(*word))
      return Read::kWord;
    if (recordable(*word, *length))
      return Read::kWord;
  }
}

void append(Outcome* out, const char* text, size_t length) {
  memcpy(out->file + out->fileSize, text, length);
  out->fileSize += length;
}

void append(Outcome* out, const char* text) {
  append(out, text, strlen(text));
}

}  // namespace

void run(Input input, Outcome* out) {
  *out = Outcome{};
  Cursor in = {input, 0};
  int entries = 0;
  while (entries < kEntries) {
    const char* words[kQuestions];
    size_t lengths[kQuestions];
    Read read = Read::kWord;
    for (int q = 0; q < kQuestions && read == Read::kWord; ++q) {
      read = ask(&in, q, out, &words[q], &lengths[q]);
      if (q == 0 && read == Read::kWord && isQuit(words[0]))
        break;
    }
    if (read == Read::kFailed) {
      out->result = -1;
      out->fileSize = 0;
      return;
    }
    // The end of input, or q: the round in progress records nothing.
    if (read == Read::kEnd || isQuit(words[0]))
      break;
    append(out, "KeyToGrab(");
    append(out, words[0], lengths[0]);
    append(out, "), WithModifier(");
    append(out, words[1], lengths[1]);
    append(out, "), WithAction(");
    append(out, words[2], lengths[2]);
    append(out, ")\n");
    ++entries;
  }
  out->result = entries == 0 ? 1 : 0;
}

}  // namespace model

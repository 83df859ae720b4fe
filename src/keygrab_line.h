// The key-grab line: KeyToGrab(key), WithModifier(modifier),
// WithAction(action) and a newline, one for each entry; and the table of
// such lines that a run records.

#ifndef ZORVES_KEYGRAB_LINE_H_
#define ZORVES_KEYGRAB_LINE_H_

#include <cstddef>

// An answer: a word of at most kAnswerSize - 1 bytes and its NUL.
constexpr std::size_t kAnswerSize = 80;

// The most entries one run records: the table's number of slots.
constexpr int kMaxKeygrabs = 20;

// One slot of the table: a line and its NUL.
constexpr std::size_t kKeygrabLineSize = 1025;

// The fixed parts of a line, in the order they stand in it: before the
// key, between key and modifier, between modifier and action, and after
// the action.
constexpr char kKeygrabBeforeKey[] = "KeyToGrab(";
constexpr char kKeygrabBeforeModifier[] = "), WithModifier(";
constexpr char kKeygrabBeforeAction[] = "), WithAction(";
constexpr char kKeygrabAfterAction[] = ")\n";

// The part of a line that is not the three words, newline included.
constexpr std::size_t kKeygrabFixedLength =
    sizeof kKeygrabBeforeKey - 1 + sizeof kKeygrabBeforeModifier - 1 +
    sizeof kKeygrabBeforeAction - 1 + sizeof kKeygrabAfterAction - 1;

// The longest line: three words of the longest length.
constexpr std::size_t kLongestKeygrabLine =
    kKeygrabFixedLength + 3 * (kAnswerSize - 1);
static_assert(kLongestKeygrabLine < kKeygrabLineSize,
              "a key-grab line of three answers must fit its slot");

// Fills |slot| with the line for the three answers, newline and NUL
// included, and returns its length. The words go in verbatim, each up to
// its NUL or kAnswerSize - 1 bytes, so the line always fits.
std::size_t formatKeygrabLine(char (&slot)[kKeygrabLineSize],
                              const char (&key)[kAnswerSize],
                              const char (&modifier)[kAnswerSize],
                              const char (&action)[kAnswerSize]);

#endif  // ZORVES_KEYGRAB_LINE_H_

// What a look at the state of the world found: yes, no, or that it
// cannot tell, because the call that looks failed or its answer does
// not settle the question.
//
// Every look returns this type rather than a bool, so that a failed
// look cannot pass for the harmless answer. Callers switch on it
// without a default: the compiler's -Wswitch (an error with -Werror)
// then holds each caller to say what it does in all three cases, and
// each takes the one that cannot lose, mix or misreport data.

#ifndef ZORVES_ANSWER_H_
#define ZORVES_ANSWER_H_

enum class Answer {
  kYes,
  kNo,
  kCantTell,
};

#endif  // ZORVES_ANSWER_H_

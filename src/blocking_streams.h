// Standard output and error whose writes wait for room rather than fail.
// A stream inherited non-blocking (a terminal that another program set
// so, a pipe made so) would fail a write that meets a full pipe or a
// paused terminal with EAGAIN, and the C library's buffer cannot be
// trusted to keep the text of a failed write: glibc keeps it, musl drops
// it. So the tool writes to streams that never meet EAGAIN.

#ifndef ZORVES_BLOCKING_STREAMS_H_
#define ZORVES_BLOCKING_STREAMS_H_

// Opens standard output and error again, each for this run alone and
// blocking, where it is a non-blocking pipe, FIFO or terminal: the open
// file that the tool shares with other programs keeps its own flags.
// Call it before anything is written. Where that cannot be done (no
// /proc, a socket, a reader that has gone), the stream is left as it was:
// a write that meets EAGAIN then fails, and the run says so.
void blockingStandardStreams();

#endif  // ZORVES_BLOCKING_STREAMS_H_

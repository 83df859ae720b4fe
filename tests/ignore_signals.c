/*
 * ignore_signals N... -- PROGRAM ARGS...: runs PROGRAM with the signals
 * numbered N ignored, as make and ninja start programs with 32 and 33
 * ignored. Those two are the C library's own, and its sigaction refuses
 * them, so the kernel's call is made directly.
 */
#define _GNU_SOURCE
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

/* The kernel's struct sigaction for rt_sigaction, without a restorer:
 * an ignored signal never runs one. */
struct kernel_action {
	void (*handler)(int);
	unsigned long flags;
	void (*restorer)(void);
	unsigned long mask;
};

int main(int argc, char **argv) {
	int i = 1;
	for (; i < argc && strcmp(argv[i], "--") != 0; ++i) {
		struct kernel_action ignore = {SIG_IGN, 0, NULL, 0};
		int sig = atoi(argv[i]);
		if (syscall(SYS_rt_sigaction, sig, &ignore, NULL, sizeof ignore.mask) != 0) {
			perror("ignore_signals: rt_sigaction");
			return 2;
		}
	}
	if (i + 1 >= argc) {
		fprintf(stderr, "usage: ignore_signals N... -- PROGRAM ARGS...\n");
		return 2;
	}
	execvp(argv[i + 1], argv + i + 1);
	perror("ignore_signals: exec");
	return 2;
}

/*
 * Preloaded into the tool by the end-to-end cases: the first writev to a
 * descriptor above standard error (the rc file) puts in only the first
 * ZORVES_SHORT_AT bytes, as a disk that fills up or a device may. The
 * next one then does what ZORVES_SHORT_THEN says: "fail" (ENOSPC),
 * "zero" (returns 0, once, with errno untouched) or anything else (it
 * writes as asked).
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/uio.h>

typedef ssize_t (*writev_call)(int, const struct iovec *, int);

static int calls;

ssize_t writev(int fd, const struct iovec *iov, int count) {
	writev_call real = (writev_call)dlsym(RTLD_NEXT, "writev");
	if (fd <= 2)
		return real(fd, iov, count);
	++calls;
	if (calls == 1) {
		const char *at = getenv("ZORVES_SHORT_AT");
		size_t left = (size_t)strtoul(at != NULL ? at : "10", NULL, 10);
		struct iovec part[64];
		int n = 0;
		for (; n < count && n < 64 && left > 0; ++n) {
			part[n] = iov[n];
			if (part[n].iov_len > left)
				part[n].iov_len = left;
			left -= part[n].iov_len;
		}
		return real(fd, part, n);
	}
	const char *then = getenv("ZORVES_SHORT_THEN");
	if (calls == 2 && then != NULL && strcmp(then, "fail") == 0) {
		errno = ENOSPC;
		return -1;
	}
	if (calls == 2 && then != NULL && strcmp(then, "zero") == 0)
		return 0;
	return real(fd, iov, count);
}

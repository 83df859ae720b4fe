"""The one bound on every wait in the tests, and waits that keep to it.

BOUND is wait_bound in cli_common.sh, in seconds, read from there: the
shell cases and the Python tests give anything they wait for the same
time, and then fail rather than hang. A wait on a stream also ends, and
fails, at the end of its input. The bound only ends a wait that would
last for ever; no test waits for a time to pass.
"""

import errno
import os
import re
import select
import subprocess
import time


def _bound():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                        "cli_common.sh")
    with open(path) as f:
        found = re.search(r"^wait_bound=([0-9]+)$", f.read(), re.M)
    if found is None:
        raise SystemExit("no wait_bound= in %s" % path)
    return int(found.group(1))


BOUND = _bound()


class WaitFailed(AssertionError):
    """A wait that ran out of time, or whose input ended first."""


def until(what, ready, pause=0.01):
    """Calls ready() until it returns something true, and returns that;
    WaitFailed once BOUND seconds have gone by."""
    deadline = time.monotonic() + BOUND
    while True:
        value = ready()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise WaitFailed("waited %d s for %s" % (BOUND, what))
        time.sleep(pause)


def read_until(fd, what, done, seen=b""):
    """Reads descriptor fd onto seen until done(seen), and returns it;
    WaitFailed at the end of input or once BOUND seconds have gone by."""
    deadline = time.monotonic() + BOUND
    while not done(seen):
        left = deadline - time.monotonic()
        if left <= 0:
            raise WaitFailed("waited %d s for %s; got %r"
                             % (BOUND, what, seen[-200:]))
        ready, _, _ = select.select([fd], [], [], left)
        if not ready:
            continue
        try:
            chunk = os.read(fd, 65536)
        except BlockingIOError:
            continue
        if not chunk:
            raise WaitFailed("the input ended before %s; got %r"
                             % (what, seen[-200:]))
        seen += chunk
    return seen


def read_to_end(fd, what):
    """Everything descriptor fd (a pipe, a FIFO, a terminal's master side)
    gives until its end; WaitFailed if it has not ended within BOUND
    seconds."""
    data = b""
    deadline = time.monotonic() + BOUND
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            raise WaitFailed("waited %d s for the end of %s" % (BOUND, what))
        ready, _, _ = select.select([fd], [], [], left)
        if not ready:
            continue
        try:
            chunk = os.read(fd, 65536)
        except BlockingIOError:
            continue
        except OSError as e:
            # A terminal's master side ends so once the other side closes.
            if e.errno != errno.EIO:
                raise
            chunk = b""
        if not chunk:
            return data
        data += chunk


def ended(proc, what):
    """proc's exit status, once it has ended; if it has not within BOUND
    seconds it is killed, and the wait fails."""
    try:
        return proc.wait(timeout=BOUND)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        raise WaitFailed("waited %d s for %s to end" % (BOUND, what))

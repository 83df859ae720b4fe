#!/usr/bin/python3
"""A sweep of what the tool does with a terminal past the twentieth entry.

terminal_sweep_test.py BINARY. An interactive bash runs on a real
pseudo-terminal, as a user's shell, and logs each command it runs (a
DEBUG trap); each row starts the tool from it, pastes twenty rounds and
more at the pace the terminal takes them, and then checks that the
terminal's settings (stty -a) are as before the run, that the shell ran
nothing it was not typed as a command (every line meant for the tool
holds JUNK), and the status, the report and the file. The rows:

- pastes of a few bytes to 64 KiB past the twentieth round, and the
  modes a user may have set (-icanon, raw, -isig, noflsh);
- Ctrl-D after the twentieth round, pasted with it or typed once the
  tool looks;
- a line typed, then SIGTERM, at each call of the run past the
  twentieth answer that acts on the terminal or waits (strace stops the
  tool there; the calls come from a clean trace of the same row), and
  in the wait for a lock that another program holds;
- the run put in the background (stopped at a look, then bg) while a
  line for the shell waits in the terminal: the line must reach the
  shell.

A row whose moment never comes (strace never stopped the tool there)
fails. Every wait is bounded by BOUND and fails rather than hangs.
"""

import fcntl
import os
import pty
import re
import shutil
import signal
import sys
import tempfile
import threading
import time

# The suite's one bound on a wait (wait_bound in tests/cli_common.sh).
from waits import BOUND


ROUNDS = "".join("F%d Mod%d Workspace%d\n" % (i, i, i) for i in range(1, 21))
KEY = "or 'Q' to quit.  : "
REPORT = "I take 20 entries at most; I left the rest of your input unread."
RCLINES = ["KeyToGrab(F%d), WithModifier(Mod%d), WithAction(Workspace%d)"
           % (i, i, i) for i in range(1, 21)]


def wait_until(what, check):
    deadline = time.monotonic() + BOUND
    while not check():
        if time.monotonic() > deadline:
            raise AssertionError("waited %d s for %s" % (BOUND, what))
        time.sleep(0.005)


def read_text(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def surplus(size):
    """About |size| bytes of lines that the shell would run, if given."""
    lines = []
    total = 0
    n = 0
    while total < size:
        line = "echo JUNK-%d %s\n" % (n, "x" * 40)
        lines.append(line)
        total += len(line)
        n += 1
    return "".join(lines)[:size]


class Shell:
    """bash on a pseudo-terminal of its own, read from all the while."""

    def __init__(self, scratch):
        self.scratch = scratch
        self.log = os.path.join(scratch, "log")
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
               "HOME": scratch, "TERM": "dumb", "PS1": "$ ",
               "HISTFILE": "/dev/null", "LC_ALL": "C",
               # A sanitized build cannot check leaks under strace, which
               # runs every row; the tool allocates nothing.
               "ASAN_OPTIONS": "detect_leaks=0"}
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            # The test may run with signals ignored or blocked (a package
            # build ignores 32 and 33): a user's shell has neither.
            for sig in range(1, signal.SIGRTMAX + 1):
                if sig not in (signal.SIGKILL, signal.SIGSTOP):
                    try:
                        signal.signal(sig, signal.SIG_DFL)
                    except (OSError, ValueError):
                        pass
            signal.pthread_sigmask(signal.SIG_SETMASK, [])
            os.execvpe("bash", ["bash", "--norc", "--noprofile", "-i"], env)
        self.lock = threading.Lock()
        self.output = bytearray()
        threading.Thread(target=self._read, daemon=True).start()
        self.type("trap 'printf \"%%s\\n\" \"$BASH_COMMAND\" >>%s' DEBUG; "
                  "stty -g >%s/sane\n" % (self.log, scratch))
        wait_until("the shell to start", lambda: read_text(
            os.path.join(scratch, "sane")) != "")
        self.sane = read_text(os.path.join(scratch, "sane")).strip()
        self.marks = 0

    def _read(self):
        while True:
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                return
            if not data:
                return
            with self.lock:
                self.output += data

    def type(self, text):
        """Writes |text| as the terminal takes it: each write waits while
        the terminal's input queue is full, as a terminal's paste does."""
        data = text.encode()
        for at in range(0, len(data), 1024):
            os.write(self.fd, data[at:at + 1024])

    def type_in_background(self, text):
        return self.type_in_background_with(lambda: self.type(text))

    def type_in_background_with(self, typing):
        thread = threading.Thread(target=typing)
        thread.start()
        return thread

    def seen(self):
        with self.lock:
            return len(self.output)

    def wait_output(self, since, text):
        """Waits until |text| shows on the terminal after |since| bytes."""
        data = text.encode()

        def shown():
            with self.lock:
                return self.output.find(data, since) >= 0
        wait_until("'%s' on the terminal" % text, shown)

    def logged(self):
        return read_text(self.log).splitlines()

    def settle(self):
        """Types a mark and waits until the shell runs it: everything the
        terminal held before it has reached the shell by then. Returns
        what the shell ran since the last mark."""
        self.marks += 1
        mark = ": END-%d" % self.marks
        self.type(mark + "\n")
        wait_until("the shell to run '%s'" % mark,
                   lambda: mark in read_text(self.log))
        lines = self.logged()
        start = 0
        if self.marks > 1:
            start = lines.index(": END-%d" % (self.marks - 1)) + 1
        ran = lines[start:]
        if ran[-1] != mark:
            raise AssertionError("the shell ran %r" % ran[-1])
        return ran[:-1]

    def close(self):
        os.kill(self.pid, signal.SIGKILL)
        os.waitpid(self.pid, 0)
        os.close(self.fd)


class Run:
    """One run of the tool from the shell, its files in |scratch|/run."""

    def __init__(self, shell, binary, name):
        self.shell = shell
        self.binary = binary
        self.name = name
        self.dir = tempfile.mkdtemp(dir=shell.scratch)
        self.home = os.path.join(self.dir, "home")
        os.mkdir(self.home)
        self.rcfile = os.path.join(self.home, ".zorvesrc")
        self.trace = os.path.join(self.dir, "trace")

    def start(self, mode="", wrapper=""):
        """Starts the tool from the shell, in |mode|, and, once it ends,
        has the shell note its status and the settings and give the
        terminal its own settings back. Returns once the tool asks for
        its first key, as a user waits for it."""
        d = self.dir
        since = self.shell.seen()
        stty = "stty %s; " % mode if mode else ""
        if wrapper:
            # A shell of its own between: bash gives the terminal its own
            # settings back when a job dies of a signal, which would hide
            # settings the tool left changed.
            wrapper = "sh -c '\"$@\"; exit $?' sh " + wrapper
        self.shell.type("%sstty -a >%s/before; HOME=%s %s %s 2>%s/err; "
                        "echo $? >%s/status; stty -a >%s/after; stty %s\n"
                        % (stty, d, self.home, wrapper, self.binary, d, d,
                           d, self.shell.sane))
        self.shell.wait_output(since, KEY)

    def start_alone(self, wrapper):
        """Starts the tool as a command line of its own, to be stopped and
        put in the background; finish_in_background then waits for it."""
        d = self.dir
        self.shell.type("stty -a >%s/before\n" % d)
        since = self.shell.seen()
        self.shell.type("HOME=%s %s %s 2>%s/err\n"
                        % (self.home, wrapper, self.binary, d))
        self.shell.wait_output(since, KEY)

    def finish_in_background(self, line):
        """Puts the stopped run in the background, and, while the shell
        waits for it, leaves |line| in the terminal for the shell."""
        d = self.dir
        self.shell.type("bg %%1; wait %%1; echo $? >%s/status; "
                        "stty -a >%s/after\n%s\n" % (d, d, line))

    def fail(self, text):
        raise AssertionError("%s: %s" % (self.name, text))

    def status(self):
        path = os.path.join(self.dir, "status")
        wait_until("%s: the run to end" % self.name,
                   lambda: read_text(path).endswith("\n"))
        return int(read_text(path))

    def check(self, status, reported, rclines, shell_gets=()):
        """|reported|: whether the report on what was left is shown, or
        None where either may be."""
        got = self.status()
        ran = self.shell.settle()
        if got != status:
            self.fail("status %d, wanted %d: %s" % (
                got, status, read_text(os.path.join(self.dir, "err"))))
        if reported is not None and (REPORT in read_text(
                os.path.join(self.dir, "err"))) != reported:
            self.fail("the report is %s" % ("missing" if reported else
                                            "shown"))
        before = read_text(os.path.join(self.dir, "before"))
        if before == "" or before != read_text(
                os.path.join(self.dir, "after")):
            self.fail("the terminal's settings changed")
        leaked = [line for line in ran if "JUNK" in line]
        if leaked:
            self.fail("the shell ran %r" % leaked[0][:60])
        for line in shell_gets:
            if line not in ran:
                self.fail("the shell never got %r: %r" % (line, ran))
        held = (read_text(self.rcfile).splitlines()
                if os.path.exists(self.rcfile) else None)
        if held != rclines:
            self.fail("the file holds %r" % (held if held is None
                                               else held[-2:],))


def tool_pid(shell, binary):
    """The tool's pid, found among the processes of the shell's session."""
    real = os.path.realpath(binary)
    found = []

    def look():
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                if os.readlink("/proc/%s/exe" % entry) != real:
                    continue
                with open("/proc/%s/stat" % entry) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[3]) == shell.pid:
                found.append(int(entry))
                return True
        return False
    wait_until("the tool to start", look)
    return found[0]


def stopped_at(run, strace, call, when, detached=False):
    """The wrapper that makes strace stop the tool at the |when|-th
    |call|; detached, strace runs outside the shell's job, so that the
    shell sees the tool itself stop."""
    return "%s %s-o %s -e trace=%s -e inject=%s:signal=STOP:when=%d" % (
        strace, "-DDD " if detached else "", run.trace,
        "ioctl,poll,ppoll,read,flock,openat,fsync", call, when)


def wait_stopped(run):
    wait_until("%s: the stop to come" % run.name,
               lambda: "--- stopped by SIGSTOP" in read_text(run.trace))


# The calls past the twentieth answer that act on the terminal or wait.
CALL = re.compile(r"^(ioctl|poll|ppoll|read|flock|openat|fsync)\((.*)")


def calls_past_the_table(trace):
    """(call, its occurrence, what it did, whether the file holds the new
    lines by then, whether the terminal is flushed again after it) for
    each call in a clean trace past the read of the twentieth round."""
    counts = {}
    rows = []
    past = False
    synced = False
    for line in trace.splitlines():
        m = CALL.match(line)
        if not m:
            continue
        name, args = m.groups()
        counts[name] = counts.get(name, 0) + 1
        if name == "read" and "Workspace20\\n" in args:
            past = True
            continue
        if not past:
            continue
        if name == "fsync":
            synced = True
        if name in ("ioctl", "read") and not args.startswith("0,"):
            continue
        if name in ("openat", "fsync"):
            continue
        rows.append([name, counts[name], args[:40], synced])
    # A signal that comes under the write's hold ends the run as the hold
    # is given back, after the look that ends there; the look after the
    # write, with a hold of its own, comes only when none came. A line
    # typed after the last throw-away that the run makes is the shell's.
    flushes = [i for i, row in enumerate(rows) if "TCFLSH" in row[2]]
    starts = [i for i, row in enumerate(rows[:-1])
              if "TCGETS" in row[2] and "TIOCGPGRP" in rows[i + 1][2]]
    if not starts:
        raise AssertionError("the clean trace shows no looks: %r" % rows)
    # Each look ends by throwing away what the terminal holds: a line typed
    # at its last moment, after the read, goes only so.
    if len(flushes) < len(starts):
        raise AssertionError("the clean trace shows %d looks but %d flushes"
                             % (len(starts), len(flushes)))
    # A signal under the write's hold ends the run after the last flush
    # there; the look after the write ends with a flush after its report.
    in_write = max(at for at in flushes if at < starts[-1])
    for i, row in enumerate(rows):
        last = flushes[-1] if i >= starts[-1] else in_write
        row.append(i < last)
    return rows


def sweep(binary, scratch, strace):
    shell = Shell(scratch)
    tally = {}

    def count(kind):
        tally[kind] = tally.get(kind, 0) + 1

    try:
        # Pastes past the table, at the terminal's pace, in the modes a
        # user may have set.
        pastes = [("a line still being typed", "F21 JUNK", True),
                  ("white space", " \n\t\n", False),
                  ("a quit word", "q\n", False),
                  ("4 KiB", surplus(4096), True),
                  ("16 KiB", surplus(16384), True),
                  ("64 KiB", surplus(65536), True)]
        for mode in ["", "-icanon", "raw", "-isig", "noflsh"]:
            for name, rest, reported in pastes:
                if mode and name not in ("a line still being typed",
                                         "64 KiB"):
                    continue
                run = Run(shell, binary, "%s %s" % (mode or "sane", name))
                run.start(mode)
                shell.type_in_background(ROUNDS + rest)
                run.check(0, reported, RCLINES)
                count("pastes and modes")

        # White space that keeps coming until the file is written: the
        # look before it is bounded, and what it saw is told. (What comes
        # after the run's last look is the shell's, as for any program:
        # hence white space, and Ctrl-D below for what the look leaves.)
        for name, chunk in [("white space", " " * 1024)]:
            run = Run(shell, binary, "%s that never stops" % name)
            run.start()

            def endless():
                shell.type(ROUNDS)
                while not os.path.exists(run.rcfile):
                    shell.type(chunk)
            writer = shell.type_in_background_with(endless)
            run.status()
            writer.join()
            run.check(0, True, RCLINES)
            count("pastes and modes")

        # Not past the table: what follows a q is the shell's, and a word
        # ended by Ctrl-D twice is the last answer.
        run = Run(shell, binary, "19 rounds and q")
        run.start()
        shell.type("".join(ROUNDS.splitlines(True)[:19]) +
                   "q\n: SHELLS-OWN-Q\n")
        run.check(0, False, RCLINES[:19], shell_gets=[": SHELLS-OWN-Q"])
        count("pastes and modes")
        run = Run(shell, binary, "a word ended by Ctrl-D twice")
        run.start()
        shell.type("F1 Mod1 Workspace1\x04\x04")
        run.check(0, False, RCLINES[:1])
        count("Ctrl-D")

        # Ctrl-D pasted with the rounds; typed once the tool looks.
        run = Run(shell, binary, "Ctrl-D pasted")
        run.start()
        shell.type(ROUNDS + "\x04")
        run.check(0, False, RCLINES)
        count("Ctrl-D")
        # What follows the end is not told, and is thrown away, also what
        # is still arriving after one read.
        run = Run(shell, binary, "Ctrl-D and more pasted")
        run.start()
        shell.type(ROUNDS + "\x04" + surplus(8192))
        run.check(0, False, RCLINES)
        count("Ctrl-D")
        if strace is None:
            print("terminal_sweep: the rows with strace skipped: no strace")
            return tally

        # A line typed, then SIGTERM, in the wait for a lock that another
        # program holds: the line goes before the signal acts.
        run = Run(shell, binary, "SIGTERM in the lock wait")
        with open(run.rcfile, "w", encoding="utf-8") as f:
            f.write("old\n")
        with open(run.rcfile, encoding="utf-8") as locked:
            fcntl.flock(locked, fcntl.LOCK_EX)
            run.start(wrapper=stopped_at(run, strace, "flock", 2))
            shell.type(ROUNDS + "F21 JUNK-PASTED\nF22 JUNK")
            wait_stopped(run)
            shell.type("echo JUNK-TYPED\n")
            pid = tool_pid(shell, binary)
            os.kill(pid, signal.SIGTERM)
            os.kill(pid, signal.SIGCONT)
            run.check(128 + signal.SIGTERM, False, ["old"])
        count("signal in the lock wait")

        # A clean trace of the row that the signals are put in.
        rest = "F21 JUNK-PASTED\nF22 JUNK"
        run = Run(shell, binary, "clean trace")
        run.start(wrapper="%s -o %s -e trace=%s" % (
            strace, run.trace,
            "ioctl,poll,ppoll,read,flock,openat,fsync,write,writev"))
        shell.type(ROUNDS + rest)
        run.check(0, True, RCLINES)
        rows = calls_past_the_table(read_text(run.trace))
        # The report goes out in one write or writev (the C library's
        # choice), or the first of them.
        writes = {}
        report = None
        for line in read_text(run.trace).splitlines():
            m = re.match(r"(write|writev)\((\d+),", line)
            if not m:
                continue
            writes[m.group(1)] = writes.get(m.group(1), 0) + 1
            if m.group(2) == "2" and "I take 20" in line:
                report = (m.group(1), writes[m.group(1)])
                break
        if report is None:
            raise AssertionError("the clean trace shows no report")
        starts = [row for at, row in enumerate(rows[:-1])
                  if "TCGETS" in row[2] and "TIOCGPGRP" in rows[at + 1][2]]
        changes = [at for at, row in enumerate(rows) if "TCSETS" in row[2]]
        if len(starts) < 2 or not changes:
            raise AssertionError("the clean trace shows no looks")

        # Ctrl-D typed once the terminal is looked at.
        readback = rows[changes[0] + 1]
        run = Run(shell, binary, "Ctrl-D typed")
        run.start(wrapper=stopped_at(run, strace, readback[0], readback[1]))
        shell.type(ROUNDS)
        wait_stopped(run)
        shell.type("\x04")
        os.kill(tool_pid(shell, binary), signal.SIGCONT)
        run.check(0, False, RCLINES)
        count("Ctrl-D")

        # A line typed, then SIGTERM, at each call; what was typed before
        # the last flush must not reach the shell. Under the write's hold
        # the signal ends the run before the report; in the look after
        # the write, which tells it with signals still held, after it.
        last_look = rows.index(starts[-1])
        for at, (name, when, args, synced, flushed) in enumerate(rows):
            run = Run(shell, binary, "SIGTERM at %s #%d %s" % (name, when,
                                                              args))
            run.start(wrapper=stopped_at(run, strace, name, when))
            shell.type(ROUNDS + rest)
            wait_stopped(run)
            if flushed:
                shell.type("echo JUNK-TYPED\n")
            pid = tool_pid(shell, binary)
            os.kill(pid, signal.SIGTERM)
            os.kill(pid, signal.SIGCONT)
            run.check(128 + signal.SIGTERM, at >= last_look,
                      RCLINES if synced else None)
            count("signal at a call" if name != "poll" or "100" not in args
                  else "signal in the quiet wait")

        # A look at the settings, or their change, that fails: they are
        # given back, or left as they were, and what was typed goes; the
        # signals are given back all the same, so that SIGTERM as the
        # report goes out ends the run.
        for name, when, args, synced, flushed in rows:
            if "TCGETS" not in args and "TCSETS" not in args:
                continue
            run = Run(shell, binary, "EIO at %s #%d %s" % (name, when, args))
            run.start(wrapper="%s -o %s -e trace=ioctl,%s "
                      "-e inject=%s:error=EIO:when=%d "
                      "-e inject=%s:signal=TERM:when=%d"
                      % (strace, run.trace, report[0], name, when, report[0],
                         report[1]))
            shell.type(ROUNDS + rest)
            run.check(128 + signal.SIGTERM, None, RCLINES)
            if "(INJECTED)" not in read_text(run.trace):
                run.fail("the call never failed")
            count("failed terminal call")

        # A line typed while the report goes out (the run stopped at its
        # write, as a terminal paused with Ctrl-S holds it there), then
        # the run let go, or ended by SIGTERM: the line was typed to the
        # run, and goes before the run ends.
        for sig in [None, signal.SIGTERM]:
            run = Run(shell, binary, "a line typed at the report, then %s"
                      % ("SIGCONT" if sig is None else "SIGTERM"))
            run.start(wrapper="%s -o %s -e trace=write,writev "
                      "-e inject=%s:signal=STOP:when=%d"
                      % (strace, run.trace, report[0], report[1]))
            shell.type(ROUNDS + rest)
            wait_stopped(run)
            shell.type("echo JUNK-TYPED\n")
            pid = tool_pid(shell, binary)
            if sig is not None:
                os.kill(pid, sig)
            os.kill(pid, signal.SIGCONT)
            run.check(0 if sig is None else 128 + sig,
                      True if sig is None else None, RCLINES)
            count("line typed at the report")

        # Put in the background at each look: the terminal, and the line
        # that waits there for the shell, are the shell's.
        for at, row in enumerate(starts):
            run = Run(shell, binary, "in the background at look %d" % at)
            run.start_alone(stopped_at(run, strace, row[0], row[1],
                                       detached=True))
            shell.type(ROUNDS)
            wait_stopped(run)
            line = ": SHELLS-OWN-%d" % at
            run.finish_in_background(line)
            run.check(0, False, RCLINES, shell_gets=[line])
            count("in the background")
        return tally
    finally:
        shell.close()


def main():
    binary = os.path.abspath(sys.argv[1])
    strace = shutil.which("strace")
    strict = os.environ.get("ZORVES_TEST_STRICT", "0") != "0"
    if shutil.which("bash") is None or (strace is None and strict):
        if strict:
            sys.exit("terminal_sweep: bash or strace is missing")
        print("terminal_sweep: skipped: bash is missing")
        return 77
    started = time.monotonic()
    with tempfile.TemporaryDirectory(dir=os.environ.get("ZORVES_SWEEP_DIR")) as scratch:
        try:
            tally = sweep(binary, scratch, strace)
        except AssertionError as e:
            print("FAIL terminal sweep:", e)
            return 1
    print("PASS terminal sweep: %s, in %.1f s" % (
        ", ".join("%d %s" % (n, kind) for kind, n in tally.items()),
        time.monotonic() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())

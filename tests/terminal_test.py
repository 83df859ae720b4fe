#!/usr/bin/python3
"""Drives zorves-setup through a pseudo-terminal as a person would.

terminal_test.py BINARY. Waits for each prompt before typing and checks
what shows on the screen: the empty line above each separator, each
answer echoed on its prompt's line, three words on one line answering
three prompts, and Ctrl-D at the modifier prompt ending the dialogue on a
fresh line with the earlier entries written. (pipe_test.py checks the
same over pipes, with no pexpect.) Rounds pasted beyond the twenty that
the tool takes are thrown away, never left to the shell, a line still
being typed included, and the terminal's settings stay as they were.
"""

import io
import os
import re
import shutil
import signal
import sys
import tempfile
import termios

import waits

# A run under strace cannot have its leaks checked by a sanitized build
# (LeakSanitizer stops at a tracer); the tool allocates nothing.
LEAKS_UNDER_TRACE = "detect_leaks=0"

try:
    import pexpect
except ImportError:
    # A fresh machine may lack it; CI installs it and must not skip.
    if os.environ.get("ZORVES_TEST_STRICT", "0") != "0":
        sys.exit("terminal_test: python3-pexpect is not installed")
    print("terminal_test: skipped: install Debian's python3-pexpect")
    sys.exit(77)

KEY = "   Enter Key to Grab (Up,Down,R,L,etc.), or 'Q' to quit.  : "
MODIFIER = "   Enter Modifier name (Control,Mod1,Shift+Mod1, etc.).   : "
ACTION_START = "   Enter action to perform (Minimize, Raise, Lower, Close, \r\n"
ACTION_END = "\tHorizontalDecrement, VerticalDecrement)           : "
# The terminal turns each newline into CR LF.
SEPARATOR = "\r\n   " + "-" * 69 + "\r\n"
QUIT = "Okay, thanks for playing. g'bye.\r\n"


def spawn(binary, home):
    env = {"HOME": home, "TERM": "dumb", "PATH": os.environ.get("PATH", "")}
    return pexpect.spawn(binary, env=env, encoding="utf-8",
                         timeout=waits.BOUND)


def expect_next(child, text):
    """The tool writes |text| next, with nothing before it."""
    child.expect_exact(text)
    if child.before != "":
        raise AssertionError("before %r came %r" % (text, child.before))


def expect_end(child, status):
    child.expect_exact(pexpect.EOF)
    child.close()
    if child.exitstatus != status:
        raise AssertionError("exit status %r, wanted %r" % (child.exitstatus, status))


def answer_a_round(child):
    # The banner's last line, the empty line, the separator, the prompt.
    child.expect_exact("the thing.  =:)      ]-\r\n" + SEPARATOR + KEY)
    child.sendline("Up")
    expect_next(child, "Up\r\n" + MODIFIER)
    child.sendline("Control")
    expect_next(child, "Control\r\n" + ACTION_START)
    child.expect_exact(ACTION_END)
    child.sendline("NextWorkspace")
    # Enter ends the answer's line, so an empty line shows above the next
    # separator.
    expect_next(child, "NextWorkspace\r\n" + SEPARATOR + KEY)


def test_session_ended_by_ctrl_d(binary, home):
    rcfile = os.path.join(home, ".zorvesrc")
    child = spawn(binary, home)
    answer_a_round(child)

    # Three words typed on one line answer the key, modifier and action
    # prompts; the two later prompts follow one another directly.
    child.sendline("Down Mod1 Close")
    expect_next(child, "Down Mod1 Close\r\n" + MODIFIER + ACTION_START)
    child.expect_exact(ACTION_END + SEPARATOR + KEY)

    child.sendline("Left")
    expect_next(child, "Left\r\n" + MODIFIER)
    child.sendeof()
    expect_next(child, "\r\n" + QUIT +
                "opened file ->%s<- for writing successfully.\r\n" % rcfile)
    expect_end(child, 0)

    with open(rcfile, encoding="utf-8") as f:
        written = f.read()
    wanted = ("KeyToGrab(Up), WithModifier(Control), WithAction(NextWorkspace)\n"
              "KeyToGrab(Down), WithModifier(Mod1), WithAction(Close)\n")
    if written != wanted:
        raise AssertionError("rc file holds %r" % written)


def test_quit_at_once(binary, home):
    child = spawn(binary, home)
    child.expect_exact(SEPARATOR + KEY)
    child.sendline("q")
    expect_next(child, "q\r\n" + QUIT)
    expect_end(child, 1)
    if os.path.exists(os.path.join(home, ".zorvesrc")):
        raise AssertionError("an rc file was written")


def test_surplus_pasted_is_not_left_to_the_shell(binary, home):
    """25 rounds pasted at once: the tool takes 20, says so, and throws the
    rest away, so that the shell that started it does not run them."""
    env = {"HOME": home, "TERM": "dumb", "PATH": os.environ.get("PATH", "")}
    shell = ('"$1"; echo "status $?"; '
             'if read -t 1 line; then echo "shell got: $line"; '
             'else echo "shell got nothing"; fi')
    child = pexpect.spawn("bash", ["--norc", "--noprofile", "-c", shell, "_",
                                   binary], env=env, encoding="utf-8",
                          timeout=waits.BOUND)
    child.expect_exact(SEPARATOR + KEY)
    child.send("".join("F%d Mod%d Workspace%d\n" % (i, i, i)
                       for i in range(1, 26)))
    child.expect_exact("zorves: I take 20 entries at most; I left the rest "
                       "of your input unread.\r\n")
    child.expect_exact("status 0\r\n")
    child.expect_exact("shell got nothing\r\n")
    expect_end(child, 0)
    with open(os.path.join(home, ".zorvesrc"), encoding="utf-8") as f:
        lines = f.read().splitlines()
    if len(lines) != 20 or lines[-1] != (
            "KeyToGrab(F20), WithModifier(Mod20), WithAction(Workspace20)"):
        raise AssertionError("rc file holds %r" % lines[-3:])


def test_typed_ahead_never_reaches_the_shell(binary, home):
    """Whatever follows the twentieth round in a paste, whole lines or a
    last line with no newline yet (the terminal holds it as a line still
    being typed, which poll does not report), is thrown away: the shell
    reads an empty line once Enter is pressed after the run. Only input
    that is more than white space and one quit word is reported, and the
    terminal's settings (stty -a) are the same after the run, also when a
    signal comes while the tool has them changed (strace sends it at the
    first look at the queue): it then ends the tool once they are back."""
    env = {"HOME": home, "ASAN_OPTIONS": LEAKS_UNDER_TRACE, "TERM": "dumb", "PATH": os.environ.get("PATH", "")}
    shell = ('stty -a >"$2/before"; $3 "$1"; echo "status $?"; '
             'stty -a >"$2/after"; IFS= read -r line; '
             'echo "shell got [$line]"; '
             'if cmp -s "$2/before" "$2/after"; then echo "settings kept"; '
             'else echo "settings changed"; diff "$2/before" "$2/after"; fi')
    report = ("zorves: I take 20 entries at most; I left the rest of your "
              "input unread.\r\n")
    rounds = "".join("F%d Mod%d Workspace%d\n" % (i, i, i)
                     for i in range(1, 21))
    strace = shutil.which("strace")
    cases = [
        ("a line still being typed", "F21 Mod21", True, None, None),
        ("whole lines, then one still being typed",
         "F21 Mod21 Workspace21\nF22 Mod22", True, None, None),
        ("white space only", "  \n\t ", False, None, None),
        ("one quit word still being typed", "q", False, None, None),
        ("one quit word and a newline", " quit\n", False, None, None),
        # One that the C library keeps for its threads, and the usual one,
        # at the first look at the queue, before the file is written.
        ("signal 33 meanwhile", "F21 Mod21", False, 33, "poll,ppoll"),
        ("SIGTERM meanwhile", "F21 Mod21", False, signal.SIGTERM,
         "poll,ppoll"),
        # One that comes while the file is written: it ends the run once
        # the lines are in, and the rest is gone already.
        ("SIGTERM while the file is written", "F21 Mod21", False,
         signal.SIGTERM, "fsync"),
    ]
    for name, rest, reported, sig, call in cases:
        wrapper = ""
        if sig is not None:
            if strace is None:
                print("terminal_test: %s: skipped: strace is missing" % name)
                continue
            wrapper = "%s -o /dev/null -e inject=%s:signal=%d:when=1" % (
                strace, call, sig)
        scratch = tempfile.mkdtemp(dir=home)
        rcfile = os.path.join(home, ".zorvesrc")
        if os.path.exists(rcfile):
            os.unlink(rcfile)
        child = pexpect.spawn("bash", ["--norc", "--noprofile", "-c", shell,
                                       "_", binary, scratch, wrapper],
                              env=env, encoding="utf-8", timeout=waits.BOUND)
        child.expect_exact(SEPARATOR + KEY)
        child.send(rounds + rest)
        child.expect_exact("status %d\r\n" % (0 if sig is None else 128 + sig))
        if (report in child.before) != reported:
            raise AssertionError("%s: the report is %s" % (
                name, "missing" if reported else "shown"))
        child.send("\n")
        child.expect_exact("shell got [")
        child.expect_exact("]\r\n")
        if child.before != "":
            raise AssertionError("%s: the shell got %r" % (name, child.before))
        child.expect_exact("settings ")
        child.expect(["kept\r\n", "changed"])
        if child.after != "kept\r\n":
            raise AssertionError("%s: the terminal's settings changed" % name)
        expect_end(child, 0)
        # A signal that comes while the rest is looked at, before the
        # file is written, ends the run with no file.
        if sig is not None and call != "fsync":
            if os.path.exists(rcfile):
                raise AssertionError("%s: a file was written" % name)
            continue
        with open(rcfile, encoding="utf-8") as f:
            if len(f.read().splitlines()) != 20:
                raise AssertionError("%s: not 20 lines written" % name)


README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                      "README.md")


def readme_session():
    """The session shown in the README: the lines of its first console
    block, split into runs of lines at each [...] that stands for lines
    left out."""
    with open(README, encoding="utf-8") as f:
        text = f.read()
    block = text.split("```console\n", 1)[1].split("```", 1)[0]
    runs = [[]]
    for line in block.splitlines():
        if line == "[...]":
            runs.append([])
        else:
            runs[-1].append(line)
    return runs


def test_readme_shows_a_real_session(binary, home):
    """Each run of lines that the README shows stands, in order, on the
    terminal of a real run; its first line starts the run, its last ends
    the file. Trailing blanks are not compared: the README cannot keep
    them."""
    runs = [[line.rstrip() for line in run] for run in readme_session()]
    child = spawn(binary, home)
    child.logfile_read = io.StringIO()
    child.expect_exact(SEPARATOR + KEY)
    child.sendline("Up")
    child.expect_exact(MODIFIER)
    child.sendline("Control")
    child.expect_exact(ACTION_END)
    child.sendline("NextWorkspace")
    child.expect_exact(SEPARATOR + KEY)
    child.sendline("q")
    expect_end(child, 0)
    shown = child.logfile_read.getvalue().replace(home, "/home/ann")
    with open(os.path.join(home, ".zorvesrc"), encoding="utf-8") as f:
        rcfile = f.read()
    lines = ["$ zorves-setup"] + shown.split("\r\n")[:-1]
    lines += ["$ cat ~/.zorvesrc"] + rcfile.split("\n")[:-1]
    lines = [line.rstrip() for line in lines]
    at = 0
    for number, run in enumerate(runs):
        found = next((i for i in range(at, len(lines) - len(run) + 1)
                      if lines[i:i + len(run)] == run), None)
        if found is None or (number == 0 and found != 0):
            raise AssertionError("no run shows %r" % run[:2])
        at = found + len(run)
    if at != len(lines):
        raise AssertionError("the run goes on after the README stops: %r"
                             % lines[at:at + 2])


def is_sleeping(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(") ", 1)[1][0] == "S"
    except OSError:
        return False


def sleeps_in_poll(pid):
    try:
        with open("/proc/%d/wchan" % pid) as f:
            return is_sleeping(pid) and "poll" in f.read()
    except OSError:
        return False


def wait_for(what, done):
    """Polls until done() holds, within the suite's bound."""
    waits.until(what, done)


def read_text(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except OSError:
        return ""


def one_round_then_quit(binary, home, strace_args):
    env = {"HOME": home, "ASAN_OPTIONS": LEAKS_UNDER_TRACE, "TERM": "dumb", "PATH": os.environ.get("PATH", "")}
    child = pexpect.spawn("strace", strace_args + [binary], env=env,
                          encoding="utf-8", timeout=waits.BOUND)
    answer_a_round(child)
    child.sendline("q")
    child.expect_exact("q\r\n" + QUIT)
    return child


def test_paused_terminal_sleeps(binary, home):
    """Output paused (as Ctrl-S does) just as the file is about to change:
    the tool sleeps in one poll for room, signals held, until output goes
    on again (Ctrl-Q); then it says all it had to and writes the file.
    strace stops the tool on entry to the open of the file, which the
    clean run's trace counts, for the pause to come at that moment."""
    if shutil.which("strace") is None:
        if os.environ.get("ZORVES_TEST_STRICT", "0") != "0":
            raise AssertionError("strace is missing")
        print("test_paused_terminal_sleeps: skipped: strace is missing")
        return
    rcfile = os.path.join(home, ".zorvesrc")
    trace = os.path.join(home, "trace")
    child = one_round_then_quit(binary, home,
                                ["-o", trace, "-e", "trace=openat,open"])
    expect_end(child, 0)
    os.unlink(rcfile)
    opens = [line for line in read_text(trace).splitlines()
             if line.startswith(("openat(", "open("))]
    first = next((line for line in opens if rcfile in line), None)
    if first is None:
        raise AssertionError("the clean run never opened %s" % rcfile)
    # strace counts each call apart: the open of the file is the n-th of
    # its own kind (a sanitizer's runtime opens with the other).
    call = first.split("(", 1)[0]
    same = [line for line in opens if line.startswith(call + "(")]
    at = same.index(first) + 1
    os.unlink(trace)
    child = one_round_then_quit(
        binary, home, ["-o", trace, "-e", "inject=%s:signal=STOP:when=%d"
                       % (call, at)])
    wait_for("the tool to stop at the open",
             lambda: "--- stopped by SIGSTOP" in read_text(trace))
    with open("/proc/%d/task/%d/children" % (child.pid, child.pid)) as f:
        tool = int(f.read().split()[0])
    terminal = os.open("/proc/%d/fd/1" % tool, os.O_WRONLY | os.O_NOCTTY)
    try:
        termios.tcflow(terminal, termios.TCOOFF)  # what Ctrl-S does
        os.kill(tool, signal.SIGCONT)
        wait_for("the tool to wait for room", lambda: sleeps_in_poll(tool))
        termios.tcflow(terminal, termios.TCOON)  # Ctrl-Q
    finally:
        os.close(terminal)
    child.expect_exact("opened file ->")
    expect_end(child, 0)
    waited = [line for line in read_text(trace).splitlines()
              if re.match(r"(poll|ppoll)\(.*, (-1|[1-9][0-9]*|NULL.*)\) +=",
                          line)
              or re.match(r"(clock_)?nanosleep\(", line)]
    if len(waited) != 1 or "= 1 ([{fd=1, revents=POLLOUT}])" not in waited[0]:
        raise AssertionError("not one sleep until room: %r" % waited)
    written = read_text(rcfile)
    if written != ("KeyToGrab(Up), WithModifier(Control), "
                   "WithAction(NextWorkspace)\n"):
        raise AssertionError("rc file holds %r" % written)


def main():
    binary = os.path.abspath(sys.argv[1])
    failed = 0
    tests = [test_session_ended_by_ctrl_d, test_quit_at_once,
             test_surplus_pasted_is_not_left_to_the_shell,
             test_typed_ahead_never_reaches_the_shell,
             test_readme_shows_a_real_session, test_paused_terminal_sleeps]
    for test in tests:
        with tempfile.TemporaryDirectory() as home:
            try:
                test(binary, home)
                print("PASS", test.__name__)
            except (AssertionError, pexpect.ExceptionPexpect) as e:
                failed += 1
                # pexpect's timeouts carry a long dump; its first line will do.
                print("FAIL", test.__name__, type(e).__name__,
                      (str(e).splitlines() or [""])[0])
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

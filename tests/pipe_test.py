#!/usr/bin/python3
"""Drives zorves-setup through pipes, as another program would.

pipe_test.py BINARY GOLDEN_DIR. Each prompt must arrive before the tool waits for its
answer: on a pipe nothing is line-buffered, so a prompt that the tool does
not flush would sit in its buffer while both sides wait. A reader that goes
away before the file is written must leave the old file. A tool that waits
for input must wait, not spin. Needs nothing but Python's standard library.
"""

import os
import resource
import signal
import subprocess
import sys
import tempfile
import time

import waits



def questions():
    """The questions of a round, as questions.txt lists them: (part of the
    key-grab line, the answer a test gives)."""
    table = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                         "questions.txt")
    with open(table) as f:
        rows = [line.split() for line in f if not line.startswith("#")]
    return [(part, answer) for part, answer in rows]


def round_prompts(golden):
    """The prompts of a round, in order, from the transcript of one entry:
    on a pipe the answers are not echoed, so the round's output is its
    prompts one after the other, each ending in " : "."""
    with open(os.path.join(golden, "one_entry.out"), "rb") as f:
        rounds = f.read().split(SEPARATOR)
    prompts = [p + b" : " for p in rounds[1].split(b" : ") if p]
    if len(prompts) != len(QUESTIONS):
        raise SystemExit("%d prompts in one_entry.out for %d questions"
                         % (len(prompts), len(QUESTIONS)))
    return prompts


SEPARATOR = b"\n   " + b"-" * 69 + b"\n"
QUESTIONS = questions()
ANSWERS = [answer.encode() for _, answer in QUESTIONS]
LINE = ", ".join("%s(%s)" % row for row in QUESTIONS) + "\n"


class Tool:
    def __init__(self, binary, home):
        self.proc = subprocess.Popen(
            [binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            env={"HOME": home, "PATH": os.environ.get("PATH", "")})
        self.output = b""
        self.seen = 0

    def expect(self, text):
        """Waits until |text| comes after what was expected before."""
        self.output = waits.read_until(
            self.proc.stdout.fileno(), repr(text),
            lambda seen: seen.find(text, self.seen) >= 0, self.output)
        self.seen = self.output.find(text, self.seen) + len(text)

    def send(self, line):
        self.proc.stdin.write(line + b"\n")
        self.proc.stdin.flush()


def test_prompts_reach_a_pipe(binary, home, prompts):
    tool = Tool(binary, home)
    for prompt, answer in list(zip(prompts, ANSWERS)) + [(prompts[0], b"q")]:
        tool.expect(prompt)
        tool.send(answer)
    tool.expect(b"g'bye.\nopened file ->")
    status = waits.ended(tool.proc, "the tool")
    if status != 0:
        raise AssertionError("exit status %d" % status)


def test_reader_leaves_before_the_file_changes(binary, home, prompts):
    """The reader goes away after the last prompt: the success line cannot
    reach it, so the run must end, of SIGPIPE, before a byte changes, and
    with no message, as a broken pipe ends any program."""
    rcfile = os.path.join(home, ".zorvesrc")
    with open(rcfile, "w") as f:
        f.write("OLD\n")
    tool = Tool(binary, home)
    for prompt, answer in zip(prompts, ANSWERS):
        tool.expect(prompt)
        tool.send(answer)
    tool.expect(prompts[0])
    tool.proc.stdout.close()
    tool.send(b"q")
    status = waits.ended(tool.proc, "the tool")
    err = tool.proc.stderr.read()
    if status != -signal.SIGPIPE:
        raise AssertionError("exit status %d, not death by SIGPIPE; %r"
                             % (status, err))
    if err != b"":
        raise AssertionError("stderr %r" % err)
    with open(rcfile) as f:
        if f.read() != "OLD\n":
            raise AssertionError("the old file was changed")


PAUSE = 1.5


def wait_in_poll(pid):
    """Returns once process pid waits in poll(2)."""
    def in_poll():
        with open("/proc/%d/wchan" % pid) as f:
            return "poll" in f.read()
    waits.until("the tool to wait in poll", in_poll)


def test_waiting_uses_no_cpu(binary, home, prompts):
    """A non-blocking standard input whose writer pauses inside a word: the
    tool waits for the rest in poll, using next to no CPU time. (CPU time,
    not wall time, so a busy machine changes nothing.)"""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    proc = subprocess.Popen(
        [binary], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
        env={"HOME": home, "PATH": os.environ.get("PATH", "")},
        preexec_fn=lambda: os.set_blocking(0, False))
    # The entry, cut inside its last word.
    entry = b" ".join(ANSWERS)
    proc.stdin.write(entry[:-1])
    proc.stdin.flush()
    # The pause is measured from the moment the tool waits in poll, so
    # that a slow start cannot leave it unmeasured.
    wait_in_poll(proc.pid)
    time.sleep(PAUSE)
    proc.stdin.write(entry[-1:] + b"\nq\n")
    proc.stdin.close()
    status = waits.ended(proc, "the tool")
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    if status != 0:
        raise AssertionError("exit status %d" % status)
    if cpu > PAUSE / 4:
        raise AssertionError("%.2f s of CPU over a %.1f s pause: it spins"
                             % (cpu, PAUSE))
    with open(os.path.join(home, ".zorvesrc")) as f:
        if f.read() != LINE:
            raise AssertionError("wrong rc file")


def main():
    binary = os.path.abspath(sys.argv[1])
    prompts = round_prompts(sys.argv[2])
    failed = 0
    for test in [test_prompts_reach_a_pipe,
                 test_reader_leaves_before_the_file_changes,
                 test_waiting_uses_no_cpu]:
        with tempfile.TemporaryDirectory() as home:
            try:
                test(binary, home, prompts)
                print("PASS", test.__name__)
            except (AssertionError, subprocess.TimeoutExpired) as e:
                failed += 1
                print("FAIL", test.__name__, e)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

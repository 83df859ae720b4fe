#!/usr/bin/python3
"""Drives zorves-setup through pipes, as another program would.

pipe_test.py BINARY. Each prompt must arrive before the tool waits for its
answer: on a pipe nothing is line-buffered, so a prompt that the tool does
not flush would sit in its buffer while both sides wait. Needs nothing but
Python's standard library.
"""

import os
import select
import subprocess
import sys
import tempfile
import time

KEY = b"   Enter Key to Grab (Up,Down,R,L,etc.), or 'Q' to quit.  : "
MODIFIER = b"   Enter Modifier name (Control,Mod1,Shift+Mod1, etc.).   : "
ACTION_END = b"\tHorizontalDecrement, VerticalDecrement)           : "


class Tool:
    def __init__(self, binary, home):
        self.proc = subprocess.Popen(
            [binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            env={"HOME": home, "PATH": os.environ.get("PATH", "")})
        self.output = b""
        self.seen = 0

    def expect(self, text, timeout=10):
        """Waits until |text| comes after what was expected before."""
        deadline = time.monotonic() + timeout
        while self.output.find(text, self.seen) < 0:
            left = deadline - time.monotonic()
            ready, _, _ = select.select([self.proc.stdout], [], [], max(left, 0))
            if not ready:
                raise AssertionError("no %r within %ds; got %r"
                                     % (text, timeout, self.output[-200:]))
            chunk = os.read(self.proc.stdout.fileno(), 4096)
            if not chunk:
                raise AssertionError("output ended before %r" % text)
            self.output += chunk
        self.seen = self.output.find(text, self.seen) + len(text)

    def send(self, line):
        self.proc.stdin.write(line + b"\n")
        self.proc.stdin.flush()


def main():
    binary = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as home:
        tool = Tool(binary, home)
        try:
            for prompt, answer in [(KEY, b"Up"), (MODIFIER, b"Control"),
                                   (ACTION_END, b"NextWorkspace"),
                                   (KEY, b"q")]:
                tool.expect(prompt)
                tool.send(answer)
            tool.expect(b"g'bye.\nopened file ->")
            status = tool.proc.wait(timeout=10)
            if status != 0:
                raise AssertionError("exit status %d" % status)
        except (AssertionError, subprocess.TimeoutExpired) as e:
            tool.proc.kill()
            print("FAIL prompts reach a pipe:", e)
            return 1
    print("PASS prompts reach a pipe")
    return 0


if __name__ == "__main__":
    sys.exit(main())

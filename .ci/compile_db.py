#!/usr/bin/python3
"""The tool's own sources, and how the build compiles them, as a build
tree's compile_commands.json says: the static checks take them from
there, not from a list of their own.

compile_db.py BUILD files        one source a line
compile_db.py BUILD command SRC  its compile command, one argument a line,
                                 without its -o
"""
import json
import os
import shlex
import sys

# The objects of the tool's own targets; the tests' are left out.
TARGETS = ("CMakeFiles/zorves_core.dir/", "CMakeFiles/zorves-setup.dir/")


def tool_entries(build):
    with open(os.path.join(build, "compile_commands.json")) as db:
        for entry in json.load(db):
            args = shlex.split(entry["command"])
            output = args[args.index("-o") + 1]
            if output.startswith(TARGETS):
                yield entry["file"], args


def main():
    build, what = sys.argv[1], sys.argv[2]
    top = os.getcwd() + os.sep
    for path, args in sorted(tool_entries(build)):
        relative = path[len(top):] if path.startswith(top) else path
        if what == "files":
            print(relative)
        elif what == "command" and relative == sys.argv[3]:
            at = args.index("-o")
            print("\n".join(args[:at] + args[at + 2:]))


main()

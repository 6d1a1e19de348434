#!/usr/bin/env python3
"""Starts the menu entry's command the way a desktop does, with a stand-in tavrin.

    menu-start.py DESKTOP_FILE

The stand-in only notes the folder it runs in. A menu start must run Tavrin in ~/Tavrin,
made when it is missing and kept when it is there, with nothing else left in the home
folder; a home folder with a blank in its name too. Exit status 0 when it does.
"""

import os
import stat
import subprocess
import sys
import tempfile


def desktop_value(path, key):
    """The value of `key` in the [Desktop Entry] group, its string escapes undone."""
    group = None
    with open(path, encoding="utf-8") as entry:
        for line in entry:
            line = line.rstrip("\n")
            if line.startswith("[") and line.endswith("]"):
                group = line[1:-1]
            elif group == "Desktop Entry" and line.split("=", 1)[0].strip() == key:
                value = line.split("=", 1)[1].strip()
                escapes = {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}
                out, i = "", 0
                while i < len(value):
                    if value[i] == "\\" and i + 1 < len(value) and value[i + 1] in escapes:
                        out += escapes[value[i + 1]]
                        i += 2
                    else:
                        out += value[i]
                        i += 1
                return out
    raise SystemExit(f"{path}: no {key} in [Desktop Entry]")


def exec_arguments(command):
    """Splits an Exec value into arguments by the desktop entry rules: blanks part them,
    double quotes hold blanks, and a backslash in quotes keeps the next " ` $ or \\."""
    arguments, current, quoted, started, i = [], "", False, False, 0
    while i < len(command):
        c = command[i]
        if quoted:
            if c == "\\" and i + 1 < len(command) and command[i + 1] in '"`$\\':
                current += command[i + 1]
                i += 1
            elif c == '"':
                quoted = False
            else:
                current += c
        elif c == '"':
            quoted, started = True, True
        elif c == " ":
            if started:
                arguments.append(current)
            current, started = "", False
        else:
            current += c
            started = True
        i += 1
    if quoted:
        raise SystemExit(f"unclosed quote in Exec: {command}")
    if started:
        arguments.append(current)
    if any("%" in a.replace("%%", "") for a in arguments):
        raise SystemExit(f"Exec has a field code, which this check does not fill in: {command}")
    return [a.replace("%%", "%") for a in arguments]


def main():
    arguments = exec_arguments(desktop_value(sys.argv[1], "Exec"))
    failures = []
    with tempfile.TemporaryDirectory() as work:
        bin_dir = os.path.join(work, "bin")
        os.mkdir(bin_dir)
        noted = os.path.join(work, "ran-in")
        program = os.path.join(bin_dir, desktop_value(sys.argv[1], "TryExec"))
        with open(program, "w") as stand_in:
            stand_in.write(f'#!/bin/sh\npwd >> "{noted}"\n')
        os.chmod(program, stat.S_IRWXU)

        home = os.path.join(work, "a home")
        os.mkdir(home)
        env = dict(os.environ, HOME=home, PATH=bin_dir + os.pathsep + os.environ["PATH"])
        folder = os.path.join(home, "Tavrin")
        # First start: the folder is made. Second: it is there already, with a file in it.
        for start in ("first start", "second start"):
            if os.path.exists(noted):
                os.remove(noted)
            result = subprocess.run(arguments, cwd=work, env=env, timeout=60,
                                    capture_output=True, text=True)
            ran_in = open(noted).read().strip() if os.path.exists(noted) else None
            print(f"{start}: exit status {result.returncode}, ran in {ran_in!r}")
            if result.returncode != 0 or ran_in != folder:
                failures.append(f"{start}: expected to run in {folder!r}; {result.stderr}")
            if sorted(os.listdir(home)) != ["Tavrin"]:
                failures.append(f"{start}: the home folder holds {sorted(os.listdir(home))}")
            if os.path.isdir(folder):
                open(os.path.join(folder, "setup.cfg"), "w").close()
        if not os.path.isfile(os.path.join(folder, "setup.cfg")):
            failures.append("the folder's files did not survive a start")

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

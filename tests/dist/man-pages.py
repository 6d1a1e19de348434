#!/usr/bin/env python3
"""Checks each program's manual page against the program.

    man-pages.py MAN_FOLDER PROGRAM...

For each program: every option its --help lists appears in MAN_FOLDER/<name>.1 (as the
page writes it, \\- for each hyphen), and groff formats the page without a warning.
Exit status 0 when they all do, 77 (skipped) when groff is not installed.
"""

import os
import re
import shutil
import subprocess
import sys

# "  -h, --help     Displays ..." or "  --tcp-port <port>  Serve ...": the option names
# of one help entry, before its value name and its text. The text's own continuation
# lines are indented further.
OPTION_LINE = re.compile(r"^  (-[^\s<,]+(?:, -[^\s<,]+)*)")


def help_options(program):
    environment = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    result = subprocess.run([program, "--help"], capture_output=True, text=True,
                            env=environment, timeout=60)
    if result.returncode != 0:
        raise SystemExit(f"{program} --help: exit status {result.returncode}")
    options = []
    for line in result.stdout.splitlines():
        match = OPTION_LINE.match(line)
        if match:
            options += match.group(1).split(", ")
    if "--help" not in options:
        raise SystemExit(f"{program} --help lists no options:\n{result.stdout}")
    return options


def page_options(page_text):
    """The option names a page shows: \\-x and \\-\\-long, hyphens written as roff's \\-."""
    return set(re.findall(r"((?:\\-){1,2}[A-Za-z0-9?](?:[A-Za-z0-9]|\\-)*)", page_text))


def main():
    folder, programs = sys.argv[1], sys.argv[2:]
    groff = shutil.which("groff")
    if groff is None:
        print("skipped: groff is not installed")
        return 77
    failures = []
    for program in programs:
        name = os.path.basename(program)
        page = os.path.join(folder, f"{name}.1")
        with open(page, encoding="utf-8") as source:
            text = source.read()
        shown = page_options(text)
        for option in help_options(program):
            if option.replace("-", "\\-") not in shown:
                failures.append(f"{name}.1 does not describe {option}, which --help lists")
        lint = subprocess.run([groff, "-man", "-Tutf8", "-ww", "-z", page],
                              capture_output=True, text=True)
        if lint.returncode != 0 or lint.stderr:
            failures.append(f"groff warns about {name}.1:\n{lint.stderr}")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Runs the bash completions the way bash does on Tab, in a folder of sample files.

    completion.py COMPLETION_FOLDER PROGRAM...

Every option a program's --help lists is offered for "-", and the cases below give
exactly the words listed. Exit status 0 when they do.
"""

import importlib.util
import os
import subprocess
import sys
import tempfile

# Sample files: logs and outputs of each format, in either case, and others.
FILES = ["a.log", "B.LOG", "c.gpx", "d.KML", "e.csv", "f.png", "g.txt", "h.log.txt", "i.nmea",
         "sub/"]

# (command line up to the cursor, the words offered)
CASES = [
    ("tavrin-log ex", ["export"]),
    ("tavrin-log ", ["export", "info"]),
    ("tavrin-log i", ["info"]),
    ("tavrin-log export ", ["B.LOG", "a.log", "sub"]),
    ("tavrin-log info ", ["B.LOG", "a.log", "sub"]),
    ("tavrin-log info a", ["a.log"]),
    ("tavrin-log export a.log ", ["c.gpx", "d.KML", "e.csv", "f.png", "i.nmea", "sub"]),
    ("tavrin-log export a.log c", ["c.gpx"]),
    ("tavrin-log --help-all export a.log ", ["c.gpx", "d.KML", "e.csv", "f.png", "i.nmea", "sub"]),
    ("tavrin-log export a.log c.gpx ", []),
    ("tavrin-log export a.log - ", []),
    ("tavrin-log --f", ["--format"]),
    ("tavrin-log export a.log - --format ", ["csv", "gpx", "kml", "nmea", "png"]),
    ("tavrin-log export a.log - --format n", ["nmea"]),
    ("tavrin-log export --format kml a.log ", ["c.gpx", "d.KML", "e.csv", "f.png", "i.nmea",
                                              "sub"]),
    ("tavrin-log info a.log ", []),
    ("tavrin-log --v", ["--version"]),
    ("tavrin --no", ["--no-gga"]),
    ("tavrin --tcp-port ", ["0", "10110"]),
    ("tavrin --udp ", []),
    ("tavrin-demo-broker --address ", ["0.0.0.0", "127.0.0.1", "::", "::1"]),
    ("tavrin-demo-broker --port ", []),
    ("tavrin-demo-broker --d", ["--damage-every", "--drop-after"]),
]

COMPLETE = r"""
source "$1/$2"
registered=$(complete -p "$2") || exit 3
function=${registered#*-F }
function=${function%% *}
shift 2
COMP_WORDS=("$@")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMP_LINE="${COMP_WORDS[*]}"
COMP_POINT=${#COMP_LINE}
"$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
"""


def offered(folder, line, cwd):
    words = line.split(" ")
    result = subprocess.run(["bash", "-c", COMPLETE, "completion", folder, words[0]] + words,
                            capture_output=True, text=True, cwd=cwd, timeout=60)
    if result.returncode != 0:
        raise SystemExit(f"{line!r}: bash failed ({result.returncode}): {result.stderr}")
    return sorted(word for word in result.stdout.split("\n") if word)


def main():
    folder, programs = os.path.abspath(sys.argv[1]), sys.argv[2:]
    # The --help reading of the manual page test, so both read options the same way.
    module = importlib.util.spec_from_file_location(
        "man_pages", os.path.join(os.path.dirname(os.path.abspath(__file__)), "man-pages.py"))
    man_pages = importlib.util.module_from_spec(module)
    module.loader.exec_module(man_pages)

    failures = []
    with tempfile.TemporaryDirectory() as work:
        for name in FILES:
            path = os.path.join(work, name)
            if name.endswith("/"):
                os.mkdir(path)
            else:
                open(path, "w").close()
        for program in programs:
            name = os.path.basename(program)
            options = offered(folder, f"{name} -", work)
            for option in man_pages.help_options(program):
                if option not in options:
                    failures.append(f"{name} -<Tab> does not offer {option}, which --help lists")
        for line, expected in CASES:
            got = offered(folder, line, work)
            if got != sorted(expected):
                failures.append(f"{line!r}<Tab> offers {got}, expected {sorted(expected)}")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

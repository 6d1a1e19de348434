#!/usr/bin/env python3
"""Starts the built program on a private X server and checks that its window's class is
the menu entry's StartupWMClass, which docks use to tie a window to its menu entry.

    window-class.py DESKTOP_FILE PROGRAM

Exit status 0 when they match, 77 (skipped) when Xvfb, xdotool or xprop is missing.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time


def startup_wm_class(path):
    with open(path, encoding="utf-8") as entry:
        for line in entry:
            if line.startswith("StartupWMClass="):
                return line.split("=", 1)[1].strip()
    return None


def main():
    desktop_file, program = sys.argv[1], os.path.abspath(sys.argv[2])
    missing = [tool for tool in ("Xvfb", "xdotool", "xprop") if shutil.which(tool) is None]
    if missing:
        print("skipped: not installed:", *missing)
        return 77
    expected = startup_wm_class(desktop_file)
    if not expected:
        print(f"FAIL: {desktop_file} has no StartupWMClass")
        return 1

    with tempfile.TemporaryDirectory() as work:
        read_end, write_end = os.pipe()
        server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                   "1024x768x24", "-nolisten", "tcp"],
                                  pass_fds=[write_end], stderr=subprocess.DEVNULL)
        os.close(write_end)
        program_process = None
        try:
            with os.fdopen(read_end) as display_number:
                display = ":" + display_number.readline().strip()
            environment = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb")
            # The setup window opens at the start; it reads setup.cfg from the working folder.
            program_process = subprocess.Popen([program], cwd=work, env=environment,
                                               stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL)
            windows = []
            for _ in range(300):  # wait for the window, at most a minute
                found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                                        str(program_process.pid), "--name", "."],
                                       capture_output=True, text=True, env=environment)
                windows = found.stdout.split()
                if windows or program_process.poll() is not None:
                    break
                time.sleep(0.2)
            if not windows:
                print("FAIL: the program showed no window")
                return 1
            classes = subprocess.run(["xprop", "-id", windows[0], "WM_CLASS"],
                                     capture_output=True, text=True, env=environment).stdout
            names = re.findall(r'"([^"]*)"', classes)
            print(f"WM_CLASS: {names}, StartupWMClass: {expected}")
            if len(names) != 2 or names[1] != expected:
                print("FAIL: the window's class is not the menu entry's StartupWMClass")
                return 1
            return 0
        finally:
            if program_process:
                program_process.kill()
                program_process.wait()
            server.terminate()
            server.wait()


if __name__ == "__main__":
    sys.exit(main())

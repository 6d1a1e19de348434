#!/usr/bin/env python3
"""Installs a build tree under a new prefix and checks what lands there.

    install-tree.py BUILD_DIR WORK_DIR

The tree must hold exactly the files listed here, under any prefix: the three programs,
runnable; the menu entry and the AppStream description, naming each other and the icon;
the icon in every size, each picture as large as its folder says; the documents. Exit
status 0 when it does.
"""

import configparser
import os
import shutil
import struct
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

APP_ID = "org.tavrin.Tavrin"
PROGRAMS = ["tavrin", "tavrin-log", "tavrin-demo-broker"]
ICON_SIZES = [16, 32, 48, 64, 128, 256]
EXPECTED = sorted(
    [f"bin/{p}" for p in PROGRAMS]
    + [f"share/applications/{APP_ID}.desktop", f"share/metainfo/{APP_ID}.metainfo.xml"]
    + [f"share/icons/hicolor/{s}x{s}/apps/tavrin.png" for s in ICON_SIZES]
    + ["share/doc/tavrin/README.md", "share/doc/tavrin/copyright"]
    + [f"share/doc/tavrin/docs/screenshots/{n}.png" for n in ("about", "client", "flight", "setup")]
)


def png_size(path):
    with open(path, "rb") as picture:
        head = picture.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def main():
    build, work = sys.argv[1], sys.argv[2]
    failures = []
    # A prefix with a blank in it, and installed twice: the second time changes nothing.
    prefix = os.path.join(work, "some prefix")
    shutil.rmtree(work, ignore_errors=True)
    for _ in range(2):
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL)

    found = sorted(
        os.path.relpath(os.path.join(folder, name), prefix)
        for folder, _, names in os.walk(prefix)
        for name in names
    )
    print("installed:", *found, sep="\n  ")
    for missing in sorted(set(EXPECTED) - set(found)):
        failures.append(f"not installed: {missing}")
    for extra in sorted(set(found) - set(EXPECTED)):
        failures.append(f"installed but not expected: {extra}")

    for program in PROGRAMS:
        if not os.access(os.path.join(prefix, "bin", program), os.X_OK):
            failures.append(f"bin/{program} cannot be run")
    for size in ICON_SIZES:
        path = os.path.join(prefix, f"share/icons/hicolor/{size}x{size}/apps/tavrin.png")
        if os.path.exists(path) and png_size(path) != (size, size):
            failures.append(f"the {size}x{size} icon is {png_size(path)}")

    desktop_file = os.path.join(prefix, f"share/applications/{APP_ID}.desktop")
    metainfo_file = os.path.join(prefix, f"share/metainfo/{APP_ID}.metainfo.xml")
    if os.path.exists(desktop_file) and os.path.exists(metainfo_file):
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(desktop_file, encoding="utf-8")
        group = entry["Desktop Entry"]
        if group.get("Icon") != "tavrin":
            failures.append(f"the menu entry's icon is {group.get('Icon')!r}, installed as tavrin")
        if group.get("TryExec") not in PROGRAMS:
            failures.append(f"the menu entry tries {group.get('TryExec')!r}")
        component = ElementTree.parse(metainfo_file).getroot()
        if component.findtext("id") != APP_ID:
            failures.append(f"the AppStream id is {component.findtext('id')!r}")
        if component.findtext("launchable") != os.path.basename(desktop_file):
            failures.append(f"the AppStream entry launches {component.findtext('launchable')!r}")
        binaries = sorted(b.text for b in component.iter("binary"))
        if binaries != sorted(PROGRAMS):
            failures.append(f"the AppStream entry provides {binaries}")

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

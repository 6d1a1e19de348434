#!/usr/bin/env python3
"""Installs a build tree under a new prefix and checks what lands there.

    install-tree.py BUILD_DIR WORK_DIR

The tree must hold exactly the files listed here, under any prefix: the three programs,
runnable; the menu entry and the AppStream description, naming each other and the icon;
the icon in every size, each picture as large as its folder says; the manual pages and
the Debian changelog compressed as Debian wants them (gzip with no name or time inside);
the bash completions; the documents, the copyright file in Debian's machine-readable
format. Exit status 0 when it does.
"""

import configparser
import gzip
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
    + [f"share/man/man1/{p}.1.gz" for p in PROGRAMS]
    + [f"share/bash-completion/completions/{p}" for p in PROGRAMS]
    + ["share/doc/tavrin/README.md", "share/doc/tavrin/copyright",
       "share/doc/tavrin/changelog.Debian.gz", "share/lintian/overrides/tavrin"]
    + [f"share/doc/tavrin/docs/screenshots/{n}.png" for n in ("about", "client", "flight", "setup")]
)


def png_size(path):
    with open(path, "rb") as picture:
        head = picture.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def gzip_problems(path):
    """What keeps a file from being gzip -9n output: a stored name or time, or no text."""
    with open(path, "rb") as packed:
        head = packed.read(10)
    problems = []
    if head[:3] != b"\x1f\x8b\x08":
        return ["not gzip-compressed"]
    if head[3] & 0x08:
        problems.append("the file name is stored")
    if head[4:8] != b"\0\0\0\0":
        problems.append("a time stamp is stored")
    if not gzip.decompress(open(path, "rb").read()).strip():
        problems.append("empty")
    return problems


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

    for name in [f"share/man/man1/{p}.1.gz" for p in PROGRAMS] + [
            "share/doc/tavrin/changelog.Debian.gz"]:
        path = os.path.join(prefix, name)
        if os.path.exists(path):
            failures += [f"{name}: {problem}" for problem in gzip_problems(path)]
    copyright_file = os.path.join(prefix, "share/doc/tavrin/copyright")
    if os.path.exists(copyright_file):
        with open(copyright_file, encoding="utf-8") as notice:
            text = notice.read()
        if not text.startswith("Format: https://www.debian.org/doc/packaging-manuals/"
                               "copyright-format/1.0/\n"):
            failures.append("the copyright file is not in the machine-readable format")
        if "\nFiles: *\nCopyright: 2026 " not in text or "\nLicense: " not in text:
            failures.append("the copyright file has no Files, Copyright or License field")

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

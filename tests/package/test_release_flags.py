#!/usr/bin/python3
"""A build configured without a build type is a release build with Debian's
hardening flags: the source tree is configured into a scratch folder (nothing
is built) and the programs' compile and link lines are read from what CMake
wrote there.

Usage: test_release_flags.py SOURCE_DIR
"""
import json
import os
import re
import subprocess
import sys
import tempfile

SOURCE = os.path.abspath(sys.argv[1])
# The folders of the code the package carries.
SHIPPED = ("common", "gravik_tool", "usb_viewer", "wifi_viewer", "tarnex", "pemrol", "platform")
PROGRAMS = ("MorvuGravikTool", "MorvuUSBViewer", "MorvuWiFiViewer", "Tarnex")
failures = []


def check(condition, text):
    print(("ok   " if condition else "FAIL ") + text)
    if not condition:
        failures.append(text)


def main():
    with tempfile.TemporaryDirectory(prefix="morvu-release-", dir=os.environ.get("MORVU_TEST_ROOT") or None) as build:
        done = subprocess.run(["cmake", "-S", SOURCE, "-B", build, "-G", "Ninja"],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if done.returncode != 0:
            print(done.stdout[-2000:])
            check(False, "the tree configures without a build type")
            return 1
        with open(os.path.join(build, "CMakeCache.txt")) as cache:
            check(re.search(r"^CMAKE_BUILD_TYPE:STRING=Release$", cache.read(), re.M) is not None,
                  "the build type is Release")

        with open(os.path.join(build, "compile_commands.json")) as commands:
            entries = [e for e in json.load(commands)
                       if os.path.relpath(e["file"], SOURCE).split(os.sep)[0] in SHIPPED]
        check(len(entries) > 50, "%d compile lines of the shipped code" % len(entries))
        wanted = [r"-O[23s]", r"-DNDEBUG", r"-D_FORTIFY_SOURCE=2", r"-fstack-protector-strong",
                  r"-Werror=format-security"]
        for flag in wanted:
            lacking = [os.path.relpath(e["file"], SOURCE) for e in entries
                       if not re.search(r"(^|\s)%s(\s|$)" % flag, e["command"])]
            check(not lacking, "every compile line has %s (lacking: %s)" % (flag, lacking[:3]))

        with open(os.path.join(build, "build.ninja")) as ninja:
            rules = ninja.read()
        for program in PROGRAMS:
            block = re.search(r"^build \S*/%s: .*?\n\n" % re.escape(program), rules, re.M | re.S)
            flags = re.search(r"^\s*LINK_FLAGS = (.*)$", block.group(0), re.M).group(1) if block else ""
            check(all(f in flags.split() for f in ("-Wl,-z,relro", "-Wl,-z,now", "-pie")),
                  "%s links with relro, bind now and -pie: %s" % (program, flags))
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

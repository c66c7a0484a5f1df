#!/usr/bin/python3
"""scripts/setup-deps with stand-ins for the system's programs on PATH, so
that nothing is installed: `id` says root, `dpkg-query` says every package
is installed but those the case names, and `apt-get` records `update` and
the installation, which prints the status lines a real one printed (on
the descriptor asked for), while its dry runs (`install -s`, which change
nothing) are the real apt-get's, with its real messages.

Usage: test_setup_deps.py SETUP_DEPS
"""
import os
import subprocess
import sys
import tempfile
import time
import unittest

SETUP_DEPS = os.path.abspath(sys.argv[1])

STAND_INS = {
    "id": """#!/bin/sh
[ "$1" = -u ] && { echo 0; exit 0; }
exec /usr/bin/id "$@"
""",
    "dpkg-query": """#!/bin/sh
for name; do :; done
case " $NOT_INSTALLED " in
  *" $name "*) echo "dpkg-query: no packages found matching $name" >&2; exit 1 ;;
esac
printf 'install ok installed'
""",
    # The status lines of a real installation of "hello" (APT::Status-Fd).
    "apt-get": """#!/bin/bash
echo "apt-get $*" >>"$RECORD"
[ "$1" = update ] && { echo "Reading package lists..."; exit 0; }
for a; do [ "$a" = -s ] && exec /usr/bin/apt-get "$@"; done
fd=
for a; do case $a in APT::Status-Fd=*) fd=${a#*=} ;; esac; done
status() { [ -n "$fd" ] && echo "$1" >&"$fd"; }
echo "Reading package lists..."
status "dlstatus:1:0.0000:Retrieving file 1 of 1"
echo "Get:1 http://deb.debian.org/debian bookworm/main amd64 hello amd64 2.10-3 [53.1 kB]"
status "dlstatus:1:24.4943:Retrieving file 1 of 1"
status "dlstatus:1:100.0000:Retrieving file 1 of 1"
status "pmstatus:dpkg-exec:0.0000:Running dpkg"
status "pmstatus:hello:0.0000:Preparing hello (amd64)"
status "pmstatus:hello:20.0000:Unpacking hello (amd64)"
echo "Unpacking hello (2.10-3) ..."
status "pmstatus:hello:40.0000:Installing hello (amd64)"
status "pmstatus:hello:60.0000:Configuring hello (amd64)"
echo "Setting up hello (2.10-3) ..."
status "pmstatus:hello:80.0000:Installed hello (amd64)"
exit 0
""",
}


class SetupDeps(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="test-setup-deps.")
        bin_dir = os.path.join(self.scratch, "bin")
        os.mkdir(bin_dir)
        for name, text in STAND_INS.items():
            path = os.path.join(bin_dir, name)
            with open(path, "w") as f:
                f.write(text)
            os.chmod(path, 0o755)
        self.record = os.path.join(self.scratch, "record")
        self.env = dict(os.environ, PATH=bin_dir + ":" + os.environ["PATH"], RECORD=self.record,
                        TMPDIR=self.scratch, NOT_INSTALLED="")

    def tearDown(self):
        subprocess.run(["rm", "-rf", self.scratch])

    def run_setup(self, extra, not_installed):
        env = dict(self.env, MORVU_SETUP_EXTRA_PACKAGES=extra, NOT_INSTALLED=not_installed)
        return subprocess.run([SETUP_DEPS, "test"], env=env, capture_output=True, text=True, timeout=240)

    def calls(self):
        if not os.path.exists(self.record):
            return []
        with open(self.record) as f:
            return f.read().splitlines()

    def test_package_apt_cannot_install(self):
        # coreutils is installed everywhere, so apt knows it even without package lists.
        cases = [
            # extra names, said not installed, named, apt's lines
            ("nosuchpkg", "nosuchpkg", ["nosuchpkg"], ["E: Unable to locate package nosuchpkg"]),
            ("nosuchpkg-a coreutils nosuchpkg-b", "nosuchpkg-a coreutils nosuchpkg-b",
             ["nosuchpkg-a", "nosuchpkg-b"],
             ["E: Unable to locate package nosuchpkg-a", "E: Unable to locate package nosuchpkg-b"]),
        ]
        # Two mail servers conflict: apt says so where it has the package lists.
        if subprocess.run(["apt-cache", "show", "postfix"], capture_output=True).returncode == 0:
            cases.append(("exim4-daemon-light postfix coreutils", "exim4-daemon-light postfix coreutils",
                          ["exim4-daemon-light", "postfix"],
                          ["The following packages have unmet dependencies:",
                           " postfix : Conflicts: mail-transport-agent",
                           "E: Unable to correct problems, you have held broken packages."]))
        else:
            print("no package lists: the conflict case is not checked")
        for extra, not_installed, named, said in cases:
            with self.subTest(extra):
                result = self.run_setup(extra, not_installed)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("setup-deps: apt cannot install %s, so nothing was installed.\n" % " ".join(named),
                              result.stderr)
                for line in said:
                    self.assertIn("    %s\n" % line, result.stderr)
                self.assertFalse([c for c in self.calls() if c.startswith("apt-get install") and " -s " not in c])
                os.remove(self.record)

    def test_progress_while_installing(self):
        result = self.run_setup("coreutils", "coreutils")
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stderr.splitlines()
        self.assertEqual([line for line in lines if "%" in line], [
            "setup-deps: downloading, 0% (Retrieving file 1 of 1)",
            "setup-deps: downloading, 24% (Retrieving file 1 of 1)",
            "setup-deps: downloading, 100% (Retrieving file 1 of 1)",
            "setup-deps: installing, 0% (Preparing hello (amd64))",
            "setup-deps: installing, 20% (Unpacking hello (amd64))",
            "setup-deps: installing, 40% (Installing hello (amd64))",
            "setup-deps: installing, 60% (Configuring hello (amd64))",
            "setup-deps: installing, 80% (Installed hello (amd64))",
        ])
        self.assertEqual(lines[-1], "setup-deps: done")
        self.assertNotIn("Unpacking hello (2.10-3)", result.stderr)  # apt's own lines stay in the log

    def test_quiet_when_everything_is_installed(self):
        started = time.monotonic()
        result = self.run_setup("", "")
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))
        self.assertEqual(self.calls(), [])
        print("everything installed: %.2f s" % (time.monotonic() - started))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)

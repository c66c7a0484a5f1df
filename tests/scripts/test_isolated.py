#!/usr/bin/python3
"""The test wrapper (tests/peers/isolated) where it cannot make namespaces,
through a stand-in `unshare` that fails as a kernel without them makes it
fail: a test marked as needing them is skipped and never runs, another runs
with a warning; its private folder goes on every exit the wrapper sees, and
a later run removes the folders of runs that were killed outright. The
registrations are read from CTest: the Tarnex test and the tests on fixed
ports are marked, and the fault tests keep the GStreamer registry fixture.

Usage: test_isolated.py WRAPPER BUILD_DIR
"""
import glob
import json
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

WRAPPER = os.path.abspath(sys.argv[1])
BUILD = os.path.abspath(sys.argv[2])

# What util-linux's unshare prints where the kernel refuses the namespaces.
NO_UNSHARE = """#!/bin/sh
echo "unshare: unshare failed: Operation not permitted" >&2
exit 1
"""


def registered_tests():
    out = subprocess.run(["ctest", "--test-dir", BUILD, "--show-only=json-v1"], check=True,
                         capture_output=True, text=True, timeout=120).stdout
    tests = {}
    for test in json.loads(out)["tests"]:
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        tests[test["name"]] = (test.get("command", []), props)
    return tests


class Wrapper(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tests = registered_tests()

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="test-isolated.")
        self.tmp = os.path.join(self.scratch, "tmp")
        stand_ins = os.path.join(self.scratch, "bin")
        os.mkdir(self.tmp)
        os.mkdir(stand_ins)
        with open(os.path.join(stand_ins, "unshare"), "w") as f:
            f.write(NO_UNSHARE)
        os.chmod(os.path.join(stand_ins, "unshare"), 0o755)
        self.marker = os.path.join(self.scratch, "ran")
        env = {k: v for k, v in os.environ.items() if not k.startswith("MORVU_TEST_")}
        self.plain_env = dict(env, TMPDIR=self.tmp)
        self.env = dict(self.plain_env, PATH=stand_ins + ":" + env["PATH"])

    def tearDown(self):
        subprocess.run(["rm", "-rf", self.scratch])

    def wrapper_options(self, name):
        """The registered command's wrapper and its options, without the test program."""
        command, _ = self.tests[name]
        self.assertEqual(command[0], WRAPPER, name)
        return command[:-1]

    def leftovers(self):
        return sorted(os.listdir(self.tmp))

    def test_marked_tests(self):
        marked = {"test_tarnex": "ends processes by name"}
        for name in ["test_fault_wifi_viewer", "test_wifi_viewer_x11", "test_network_acess", "test_start_sequence"]:
            if name in self.tests:  # the Wi-Fi viewer is built only with its libraries
                marked[name] = "takes ports 80 and 554 of 127.0.0.2"
        for name, reason in marked.items():
            with self.subTest(name):
                command, props = self.tests[name]
                self.assertEqual(command[1:3], ["--needs-namespaces", reason])
                self.assertEqual(props.get("SKIP_REGULAR_EXPRESSION"), ["isolated: skipped, "])
        for name in ["test_fault_update", "test_fault_wifi_viewer"]:
            if name in self.tests:
                with self.subTest(name):
                    self.assertEqual(sorted(self.tests[name][1]["FIXTURES_REQUIRED"]), ["fault_tally", "gst_registry"])

    def test_without_namespaces(self):
        touch = ["sh", "-c", 'echo "$HOME" >"$0"; exit 3', self.marker]
        cases = [
            # name, wrapper and options, ran, exit status, message
            ("the Tarnex test", self.wrapper_options("test_tarnex"), False, 77,
             "isolated: skipped, namespaces are not available here (unshare: unshare failed: Operation not "
             "permitted) and this test ends processes by name: run without them it would reach the machine's own"),
            ("an unmarked test", [WRAPPER], True, 3,
             "isolated: namespaces not available here; running without them (unshare: unshare failed: "
             "Operation not permitted)"),
        ]
        for name, wrapper, ran, status, message in cases:
            with self.subTest(name):
                result = subprocess.run(wrapper + touch, env=self.env, capture_output=True, text=True, timeout=60)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertEqual(os.path.exists(self.marker), ran)
                if ran:
                    with open(self.marker) as f:
                        self.assertRegex(f.read(), "^%s/morvu-test[.][0-9]+-[0-9]+[.][^/]+/home$" % self.tmp)
                    os.remove(self.marker)
                self.assertEqual(self.leftovers(), [])

    def test_folder_removed_on_signals(self):
        for sig, status in [(signal.SIGINT, 130), (signal.SIGTERM, 143), (signal.SIGHUP, 129)]:
            with self.subTest(sig.name):
                # Its own process group, as a terminal's: the signal reaches the wrapper and the program.
                wrapper = subprocess.Popen([WRAPPER, "sh", "-c", 'touch "$0"; exec sleep 60', self.marker],
                                           env=self.env, start_new_session=True, stderr=subprocess.DEVNULL)
                deadline = time.monotonic() + 30
                while not os.path.exists(self.marker) and time.monotonic() < deadline:
                    time.sleep(0.05)
                self.assertEqual(len(self.leftovers()), 1)
                os.killpg(wrapper.pid, sig)
                self.assertEqual(wrapper.wait(30), status)
                self.assertEqual(self.leftovers(), [])
                os.remove(self.marker)

    def test_later_run_removes_leftovers(self):
        ns = os.readlink("/proc/self/ns/pid")[len("pid:["):-1]
        # A run killed outright, as CTest ends one at its time-out: the real
        # namespaces where they can be made, then the stand-in; the second
        # run removes what the first left.
        left = []
        for env in [self.plain_env, self.env]:
            wrapper = subprocess.Popen([WRAPPER, "sh", "-c", 'touch "$0"; exec sleep 60', self.marker],
                                       env=env, start_new_session=True, stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + 30
            while not os.path.exists(self.marker) and time.monotonic() < deadline:
                time.sleep(0.05)
            os.killpg(wrapper.pid, signal.SIGKILL)
            wrapper.wait(30)
            os.remove(self.marker)
            left.append(self.leftovers())
            self.assertEqual(len(left[-1]), 1)
        self.assertNotEqual(left[0], left[1])
        # Kept: a live run's (this process), one of another PID namespace, and a link.
        live = os.path.join(self.tmp, "morvu-test.%s-%d.abcdef" % (ns, os.getpid()))
        other_ns = os.path.join(self.tmp, "morvu-test.1-%d.abcdef" % wrapper.pid)
        target = os.path.join(self.scratch, "target")
        for folder in [live, other_ns, target]:
            os.mkdir(folder)
        os.symlink(target, os.path.join(self.tmp, "morvu-test.%s-%d.linked" % (ns, wrapper.pid)))

        subprocess.run([WRAPPER, "true"], env=self.env, check=True, capture_output=True, timeout=60)
        self.assertEqual(self.leftovers(), sorted(os.path.basename(p) for p in
                                                  [live, other_ns, "morvu-test.%s-%d.linked" % (ns, wrapper.pid)]))
        self.assertTrue(os.path.isdir(target))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)

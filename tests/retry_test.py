"""tests/retry.sh, as the tests' downloads use it (apt-get on the machine and
in the x86 chroot, debootstrap, npm ci): a download that fails once or twice,
refused or cut short, is tried again and the command goes on; one that fails
every time ends with its own status, and says so."""

import os
import stat
import subprocess
import tempfile
import unittest

RETRY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "retry.sh")

# A stand-in for a downloading command: fails its first FAILS runs as the
# real one does (its message, its status, or killed part way), then succeeds.
FLAKY = """#!/bin/sh
count=$(cat "$STATE" 2>/dev/null || echo 0)
echo $((count + 1)) >"$STATE"
echo "$0 $*" >>"$STATE.calls"
if [ "$count" -lt "$FAILS" ]; then
  case $HOW in
    killed) kill -TERM $$ ;;
    *) echo "$MESSAGE" >&2; exit "$STATUS" ;;
  esac
fi
echo "done: $*"
"""

# A stand-in for sleep: notes how long each pause would be, and waits none.
SLEEP = """#!/bin/sh
echo "$*" >>"$STATE.pauses"
"""


class Retry(unittest.TestCase):
    def run_flaky(self, name, args, fails, how="status", status=100, message="", tries=None, pause="0"):
        done, calls, _ = self.run_flaky_pausing(name, args, fails, how, status, message, tries, pause)
        return done, calls

    # Also the pauses between the tries, as sleep was asked for them (none
    # waited: sleep is a stand-in); `pause`: RETRY_PAUSE, None for unset.
    def run_flaky_pausing(self, name, args, fails, how="status", status=100, message="", tries=None, pause=None):
        with tempfile.TemporaryDirectory() as folder:
            for file, text in ((name, FLAKY), ("sleep", SLEEP)):
                with open(os.path.join(folder, file), "w", encoding="utf-8") as script:
                    script.write(text)
                os.chmod(os.path.join(folder, file), stat.S_IRWXU)
            state = os.path.join(folder, "state")
            env = dict(os.environ, PATH=f"{folder}:{os.environ['PATH']}", STATE=state, FAILS=str(fails),
                       HOW=how, STATUS=str(status), MESSAGE=message)
            env.pop("RETRY_PAUSE", None)
            if pause is not None:
                env["RETRY_PAUSE"] = pause
            options = ["--tries", str(tries)] if tries else []
            done = subprocess.run([RETRY, *options, name, *args], env=env, capture_output=True, text=True,
                                  timeout=60, check=False)
            with open(f"{state}.calls", encoding="utf-8") as calls:
                pauses = []
                if os.path.exists(f"{state}.pauses"):
                    with open(f"{state}.pauses", encoding="utf-8") as asked:
                        pauses = asked.read().split()
                return done, calls.read().splitlines(), pauses

    def test_each_pause_longer_than_the_one_before(self):
        # (RETRY_PAUSE, tries, failures) -> the pauses before each next try, in seconds.
        cases = [
            ((None, 3, 2), ["5", "10"]),
            (("2", 4, 3), ["2", "4", "6"]),
            (("3", 3, 5), ["3", "6"]),
            ((None, 1, 5), []),
        ]
        for (pause, tries, fails), pauses in cases:
            with self.subTest(pause=pause, tries=tries, fails=fails):
                done, calls, asked = self.run_flaky_pausing("apt-get", ["update"], fails, tries=tries, pause=pause)
                self.assertEqual(asked, pauses, done.stderr)
                self.assertEqual(len(calls), min(fails + 1, tries))

    def test_a_download_that_fails_and_then_goes_through(self):
        cases = [
            ("debootstrap", ["--variant=minbase", "bookworm", "/root"], 1, "status", 1,
             "E: Couldn't download packages: debianutils libcom-err2"),
            ("apt-get", ["install", "-y", "wine32:i386"], 2, "status", 100,
             "E: Failed to fetch libwine_8.0_i386.deb  Connection refused"),
            ("npm", ["ci", "--ignore-scripts"], 1, "killed", 143, ""),
        ]
        for name, args, fails, how, status, message in cases:
            with self.subTest(name):
                done, calls = self.run_flaky(name, args, fails, how, status, message)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stdout, f"done: {' '.join(args)}\n", "the command's own output passes through")
                self.assertEqual(len(calls), fails + 1, "tried again until it went through")
                self.assertTrue(all(call.endswith(" ".join(args)) for call in calls), "each try the same command")
                for attempt in range(1, fails + 1):
                    self.assertIn(f"{name} failed (status {status}), try {attempt} of 3; trying again", done.stderr)
                if message:
                    self.assertIn(message, done.stderr, "the command's own words still said")

    def test_a_download_that_never_goes_through_ends_with_its_status(self):
        done, calls = self.run_flaky("apt-get", ["update"], 5, status=100, message="E: Could not resolve host")
        self.assertEqual(done.returncode, 100)
        self.assertEqual(len(calls), 3)
        self.assertIn("retry.sh: apt-get failed 3 times (status 100); giving up", done.stderr)
        done, calls = self.run_flaky("npm", ["ci"], 5, status=1, tries=1)
        self.assertEqual((done.returncode, len(calls)), (1, 1), "--tries 1: one try, no more")

    def test_its_own_arguments_checked(self):
        for args in (["--tries", "0", "true"], ["--tries", "x", "true"], []):
            with self.subTest(args):
                done = subprocess.run([RETRY, *args], capture_output=True, text=True, check=False)
                self.assertEqual(done.returncode, 2)
                self.assertTrue(done.stderr.startswith("retry.sh: --tries") or done.stderr.startswith("usage:"))


if __name__ == "__main__":
    unittest.main()

"""web/module_size.py, which the build runs on each program's module as it
copies it into the site: it says the size as stored and compressed, and
warns only over 150 KB compressed."""

import os
import random
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "web", "module_size.py")


class ModuleSize(unittest.TestCase):
    def test_sizes_and_the_warning(self):
        generator = random.Random(7)
        # Random bytes hardly compress: their compressed size is about their size.
        for name, size, warns in [("small", 20_000, False), ("just under", 148_000, False), ("over", 160_000, True)]:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                script = os.path.join(folder, "queue.js")
                with open(script, "wb") as file:
                    file.write(bytes(generator.getrandbits(8) for _ in range(size)))
                run = subprocess.run([sys.executable, SCRIPT, script], capture_output=True, text=True, check=True)
                self.assertRegex(run.stdout, rf"^queue\.js: {size:,} bytes, [0-9,]+ compressed \(gzip\)\n")
                self.assertEqual("warning: queue.js is" in run.stdout, warns, run.stdout)
                if warns:
                    self.assertIn("over 150 KB", run.stdout)


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/env python3
"""The layer check run on small trees planted under TMPDIR, against the real table."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "layers")

# A tree that keeps the layers: every layer including only at or below itself.
CLEAN = {
    "shell/console/console.h": "",
    "shell/console/console.cpp": '#include "shell/console/console.h"\n',
    "shell/console/headless.h": '#include "shell/console/console.h"\n',
    "shell/console/headless.cpp": '#include "shell/console/headless.h"\n',
    "settings/settings.h": "",
    "worksheet/messages.h": '#include "shell/console/console.h"\n',
    "worksheet/dates.h": '#include "settings/settings.h"\n',
    "worksheet/model.h": '#include "worksheet/dates.h"\n#include "shell/console/console.h"\n',
    "worksheet/model.cpp": '#include "worksheet/model.h"\n',
    "loans/amortization.h": '#include "worksheet/dates.h"\n',
    "loans/amortization.cpp": '#include "loans/amortization.h"\n#include "settings/settings.h"\n',
    "loans/amzcompute.h": "",
    "loans/amzcompute.cpp": '#include "loans/amzcompute.h"\n'
    '#include "loans/amortization.h"\n#include "worksheet/model.h"\n',
    "loans/apr.h": '#include "loans/amortization.h"\n',
    "loans/apr.cpp": '#include "loans/apr.h"\n',
    "settings/printers.cpp": '#include "settings/settings.h"\n#include "loans/apr.h"\n',
    "shell/main.cpp": '#include "settings/printers.h"\n#include "shell/console/headless.h"\n',
    "settings/printers.h": "",
    "quietlpt/main.cpp": "",
    # Tests may include anything, and nothing may include them.
    "tests/loans/apr_test.cpp": '#include "shell/main.cpp"\n#include "loans/apr.h"\n',
}


class LayerCheck(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="qu_layers_")
        self.addCleanup(shutil.rmtree, self.root)

    def plant(self, files):
        for rel, text in files.items():
            path = os.path.join(self.root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)

    def run_check(self, changes=None):
        tree = dict(CLEAN)
        tree.update(changes or {})
        self.plant(tree)
        done = subprocess.run(
            [sys.executable, SCRIPT, "--root", self.root], capture_output=True, text=True, check=False
        )
        return done.returncode, done.stdout.splitlines(), done.stderr

    def test_a_clean_tree_passes_silently(self):
        rc, lines, err = self.run_check()
        self.assertEqual((rc, lines, err), (0, [], ""))

    def test_each_fault_fails_naming_its_file_and_line(self):
        cases = [
            (
                "engine reads cells",
                {"loans/amortization.cpp": '#include "loans/amortization.h"\n\n#include "worksheet/model.h"\n'},
                ["loans/amortization.cpp:3: includes worksheet/model.h (layer worksheet) from layer engines"],
            ),
            (
                "engine draws",
                {"loans/amortization.h": '#include "shell/console/console.h"\n'},
                ["loans/amortization.h:1: includes shell/console/console.h (layer console) from layer engines"],
            ),
            (
                "a file taken out of its folder's layer by a narrower pattern",
                {"worksheet/messages.h": '#include "worksheet/model.h"\n'},
                ["worksheet/messages.h:1: includes worksheet/model.h (layer worksheet) from layer core"],
            ),
            (
                "the console reaching up into the worksheet",
                {"shell/console/console.cpp": '#include "shell/console/console.h"\n  #  include "worksheet/model.h"\n'},
                [
                    "shell/console/console.cpp:2: includes worksheet/model.h (layer worksheet) from layer console",
                    "cycle: shell/console/console.h -> worksheet/model.h -> shell/console/console.h"
                    " (shell/console/console.cpp:2, worksheet/model.h:2)",
                ],
            ),
            (
                "a source included from a test",
                {"loans/apr.cpp": '#include "loans/apr.h"\n#include "tests/loans/apr_test.cpp"\n'},
                ["loans/apr.cpp:2: includes tests/loans/apr_test.cpp (not in any layer) from layer screens"],
            ),
            (
                "a file in no layer",
                {"planner/plan.h": ""},
                ["planner/plan.h: not in any layer"],
            ),
            (
                "two modules through their sources",
                {
                    "loans/amzcompute.cpp": '#include "loans/amzcompute.h"\n#include "loans/apr.h"\n',
                    "loans/apr.cpp": '#include "loans/apr.h"\n\n#include "loans/amzcompute.h"\n',
                },
                ["cycle: loans/amzcompute.h -> loans/apr.h -> loans/amzcompute.h (loans/amzcompute.cpp:2, loans/apr.cpp:3)"],
            ),
            (
                "three headers",
                {
                    "shell/a.h": '#include "shell/b.h"\n',
                    "shell/b.h": '#include "shell/c.h"\n',
                    "shell/c.h": '#include "settings/settings.h"\n#include "shell/a.h"\n',
                },
                ["cycle: shell/a.h -> shell/b.h -> shell/c.h -> shell/a.h (shell/a.h:1, shell/b.h:1, shell/c.h:2)"],
            ),
        ]
        for what, changes, expected in cases:
            with self.subTest(what):
                shutil.rmtree(self.root)
                os.makedirs(self.root)
                rc, lines, _ = self.run_check(changes)
                self.assertEqual(rc, 1)
                self.assertEqual(lines, expected)

    def test_two_cycles_through_one_module_are_each_reported_once(self):
        rc, lines, _ = self.run_check(
            {
                "shell/startup.h": '#include "shell/menus.h"\n#include "shell/dispatch.h"\n',
                "shell/menus.h": '#include "shell/startup.h"\n',
                "shell/dispatch.cpp": '#include "shell/startup.h"\n',
                "shell/dispatch.h": "",
            }
        )
        self.assertEqual(rc, 1)
        self.assertEqual(
            sorted(lines),
            [
                "cycle: shell/dispatch.h -> shell/startup.h -> shell/dispatch.h (shell/dispatch.cpp:1, shell/startup.h:2)",
                "cycle: shell/menus.h -> shell/startup.h -> shell/menus.h (shell/menus.h:1, shell/startup.h:1)",
            ],
        )

    def test_build_trees_and_hidden_folders_are_not_read(self):
        rc, lines, _ = self.run_check(
            {
                "build-x/CMakeCache.txt": "",
                "build-x/gen/odd.cpp": '#include "worksheet/model.h"\n',
                ".cache/odd.h": "",
            }
        )
        self.assertEqual((rc, lines), (0, []))


if __name__ == "__main__":
    unittest.main(verbosity=2)

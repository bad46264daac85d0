#!/usr/bin/env python3
"""Runs check_include_graph.py on tiny made-up trees: a clean one must pass, and each tree that
breaks one rule once must be refused with the fault that names it."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_include_graph.py")

README = """# Fake

## How the parts fit

| folder | holds | may include |
|---|---|---|
| `engine/` | the core | standard library only |
| `app/` | commands | `engine/`, `platform/` |
| `platform/` | the toolkit | `engine/`, wx |
| `tests/` | tests | everything |

## Next
"""

CLEAN = {
    "README.md": README,
    "engine/core.h": "#include <vector>\n#include <string_view>\n",
    "engine/core.cpp": '#include "core.h"\n',
    "app/command.cpp": '#include "engine/core.h"\n#include "platform/window.h"\n',
    "platform/window.h": "#include <wx/frame.h>\n#include <unistd.h>\n",
    "tests/command_test.cpp": '#include "app/command.cpp"\n#include "platform/window.h"\n#include <gtest/gtest.h>\n',
    "top_level.cpp": '#include "app/command.cpp"\n',
}

# name, files added or replaced on top of the clean tree, the fault it must report
BROKEN = [
    ("folder named but missing", {"README.md": README.replace("| `tests/`", "| `update/` | x | `engine/` |\n| `tests/`")}, "README names update/, which does not exist"),
    ("folder not in the table", {"tools/gen.cpp": "#include <vector>\n"}, "tools/gen.cpp: its folder is missing from README's folder table"),
    ("wx outside its row", {"app/view.cpp": "#include <wx/string.h>\n"}, "app/view.cpp: #include <wx/string.h>: only platform/ include wx"),
    ("system header in a standard-only row", {"engine/io.cpp": "#include <unistd.h>\n"}, "engine/io.cpp: #include <unistd.h>: engine/ includes the standard library only"),
    ("include upwards by root path", {"platform/back.cpp": '#include "app/command.cpp"\n'}, 'platform/back.cpp: #include "app/command.cpp": platform/ may include only engine/, platform/'),
    ("include upwards by relative path", {"engine/up.cpp": '#include "../app/command.cpp"\n'}, 'engine/up.cpp: #include "../app/command.cpp": engine/ may include only engine/'),
]


def check(files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as out:
                out.write(text)
        run = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)
        return run.returncode, run.stdout.splitlines()


class IncludeGraphCheck(unittest.TestCase):
    def test_clean_tree_passes(self):
        code, lines = check(CLEAN)
        self.assertEqual(code, 0, lines)
        self.assertEqual(lines, ["the include graph agrees with README's folder table"])

    def test_each_broken_rule_is_refused(self):
        for name, change, fault in BROKEN:
            with self.subTest(name):
                code, lines = check({**CLEAN, **change})
                self.assertEqual(code, 1, lines)
                self.assertEqual(lines, [fault, "1 faults"])


if __name__ == "__main__":
    unittest.main()

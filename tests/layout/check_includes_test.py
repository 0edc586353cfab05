#!/usr/bin/env python3
"""scripts/check-includes on a small house of its own: a clean house passes,
and each broken rule is named with the file and line that breaks it."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "check-includes")

# A ground room, a chip with a header of its own, the machine, a front-end
# room and a tool; the library is registry, stic and core.
HOUSE = {
    "src/registry/include/registry/ser.h": "#pragma once\n",
    "src/registry/ser.cpp": '#include "registry/ser.h"\n',
    "src/stic/include/stic/stic.h": '#pragma once\n#include "registry/ser.h"\n',
    "src/stic/stic_draw.h": "#pragma once\n",
    "src/stic/stic.cpp": '#include "stic/stic.h"\n#include "stic_draw.h"\n',
    "src/core/include/core/cfg.h": '#pragma once\n#include "stic/stic.h"\n',
    "src/core/cfg.cpp": '#include "core/cfg.h"\n',
    "src/core/main.cpp": '#include "core/cfg.h"\n#include "frontend/screen/screen.h"\n',
    "src/frontend/screen/include/frontend/screen/screen.h": "#pragma once\n",
    "src/frontend/screen/screen.cpp": '#include <SDL.h>\n#include "frontend/screen/screen.h"\n'
                                      'void f() { printf("x"); exit(1); }\n',
    "tools/asm/include/asm/asm.h": "#pragma once\n",
    "tools/asm/asm_text.h": "#pragma once\n",
    "tools/asm/asm.cpp": '#include "asm/asm.h"\n#include "asm_text.h"\n',
    "tests/stic/stic_test.cpp": '#include "stic/stic.h"\n#include "asm/asm.h"\n',
}
LIBRARY = "src/registry/ser.cpp\nsrc/stic/stic.cpp\nsrc/core/cfg.cpp\n"

# (what breaks, file, its text, the fault expected)
BROKEN = [
    ("another room's own header", "src/core/cfg.cpp", '#include "stic/stic_draw.h"\n',
     "cfg.cpp:1: stic/stic_draw.h is stic's own header"),
    ("another room's own header by a relative path", "src/core/cfg.cpp",
     '#include "../stic/stic_draw.h"\n', "cfg.cpp:1: ../stic/stic_draw.h is stic's own header"),
    ("a test reaching a room's own header", "tests/stic/stic_test.cpp",
     '#include "stic/stic_draw.h"\n', "tests/stic/stic_test.cpp:1: stic/stic_draw.h is stic's own header"),
    ("a test reaching a tool's own header", "tests/stic/stic_test.cpp",
     '#include "asm/asm_text.h"\n', "tests/stic/stic_test.cpp:1: asm/asm_text.h is asm's own header"),
    ("a public header outside the room's name", "src/stic/include/gfx/gfx.h", "#pragma once\n",
     "src/stic/include/gfx/gfx.h: a public header of stic lies in src/stic/include/stic/"),
    ("a chip reaching up", "src/stic/stic.cpp", '#include "core/cfg.h"\n',
     "stic/stic.cpp:1: the chips and the bus never include core/cfg.h"),
    ("the machine reaching the front end", "src/core/cfg.cpp",
     '#include "frontend/screen/screen.h"\n', "core/cfg.cpp:1: the machine never includes"),
    ("SDL in a chip", "src/stic/stic.cpp", "#include <SDL.h>\n",
     "stic/stic.cpp:1: the chips and the bus never include SDL.h"),
    ("SDL in the machine", "src/core/cfg.cpp", "#include <SDL.h>\n",
     "core/cfg.cpp:1: the machine never includes SDL.h"),
    ("exit in the library", "src/stic/stic.cpp", "void f() {\n    exit(1);\n}\n",
     "stic/stic.cpp:2: the library never ends the program"),
    ("printf in the library", "src/registry/ser.cpp", 'void f() { std::printf("x"); }\n',
     "registry/ser.cpp:1: the library never prints"),
    ("printing on a library room's header", "src/stic/stic_draw.h",
     'inline void f() { fprintf(stderr, "x"); }\n', "stic/stic_draw.h:1: the library never prints"),
    ("a circle", "src/registry/ser.cpp", '#include "stic/stic.h"\n',
     "rooms include each other: stic -> registry -> stic"),
]


class CheckIncludes(unittest.TestCase):
    def run_on(self, changes, library=LIBRARY):
        with tempfile.TemporaryDirectory() as top:
            for rel, text in {**HOUSE, **changes}.items():
                path = os.path.join(top, rel)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)
            listing = os.path.join(top, "library_sources.txt")
            with open(listing, "w", encoding="utf-8") as f:
                f.write(library)
            run = subprocess.run([sys.executable, SCRIPT, top, listing], capture_output=True,
                                 text=True)
            return run.returncode, run.stdout

    def test_a_clean_house_passes(self):
        # The front end and the program may use SDL and print; a room's own
        # header is reached by its plain name.
        self.assertEqual(self.run_on({}), (0, ""))

    def test_each_broken_rule_is_named(self):
        for what, rel, text, fault in BROKEN:
            with self.subTest(what):
                status, out = self.run_on({rel: text})
                self.assertEqual(status, 1, out)
                self.assertIn(fault, out)

    def test_the_library_is_what_the_build_lists(self):
        # The screen's SDL, printing and exit are no fault until the build
        # puts the screen in the library.
        status, out = self.run_on({}, LIBRARY + "src/frontend/screen/screen.cpp\n")
        self.assertEqual(status, 1)
        for fault in ("never include SDL.h", "screen.cpp:3: the library never prints",
                      "screen.cpp:3: the library never ends the program"):
            self.assertIn(fault, out)


if __name__ == "__main__":
    unittest.main()

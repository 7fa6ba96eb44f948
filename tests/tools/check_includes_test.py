#!/usr/bin/env python3
"""tools/check_includes.py run on small fake trees: what it lets pass and what it stops at."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                      "check_includes.py")

# A tree whose includes all run downward: each layer includes the ones below, the parser includes
# the view, both include the loader's folder, wx headers only in the GUI folders.
CLEAN = {
    "platform/bus.h": '#include <string>\n',
    "platform/bus.cpp": '#include "platform/bus.h"\n#include "bus_detail.h"\n',
    "platform/bus_detail.h": '',
    "platform/wx/bridge.cpp": '#include <wx/app.h>\n#include "platform/bus.h"\n',
    "base/url.h": '#include "platform/bus.h"\n',
    "net/loader.h": '#include "base/url.h"\n#include "platform/bus.h"\n',
    "image/decoder.h": '#include "base/url.h"\n',
    "view/core.cpp": '#include "view/element.h"\n#include "net/loader.h"\n',
    "parser/parser.h": '#include "view/element.h"\n#include "net/loader.h"\n',
    "view/element.h": '#include "base/url.h"\n',
    "ui/history.cpp": '#include <wx/listctrl.h>\n#include "platform/wx/bridge.h"\n'
                      '#include "view/element.h"\n',
    "app/frame.cpp": '#include <wx/frame.h>\n#include "ui/history.h"\n#include "parser/parser.h"\n'
                     '#include "platform/wx/bridge.h"\n',
    "tests/app/frame_test.cpp": '#include "app/frame.h"\n#include "tests/helpers.h"\n',
    "bench/parse_bench.cpp": '#include "app/frame.h"\n',
    "app/notes.txt": '#include "tests/x.h"\n',  # no source: not read
}

# (what is added to the clean tree, the file and the include the fault must name, or None)
CASES = [
    ("the clean tree", {}, None),
    ("the view reaching the shell", {"view/hit.h": '#include "view/element.h"\n#include "app/frame.h"\n'},
     ("view/hit.h:2", "app/frame.h")),
    ("the loader reaching the shell's document", {"net/loader.cpp": '#include "app/html_doc.h"\n'},
     ("net/loader.cpp:1", "app/html_doc.h")),
    ("the engine reaching the navigation aids", {"parser/words.cpp": '#include "ui/history.h"\n'},
     ("parser/words.cpp:1", "ui/history.h")),
    ("a helper reaching the engine", {"base/log.cpp": '#include "net/loader.h"\n'},
     ("base/log.cpp:1", "net/loader.h")),
    ("the platform reaching the helpers", {"platform/paths.cpp": '#include "base/url.h"\n'},
     ("platform/paths.cpp:1", "base/url.h")),
    ("the platform's GUI half reaching the view", {"platform/wx/painter.h": '#include "view/element.h"\n'},
     ("platform/wx/painter.h:1", "view/element.h")),
    ("the loader reaching the view it does not link", {"net/feed.h": '#include "view/element.h"\n'},
     ("net/feed.h:1", "view/element.h")),
    ("the view reaching the parser above it",
     {"view/core.cpp": '#include "net/loader.h"\n#include "parser/parser.h"\n'},
     ("view/core.cpp:2", "parser/parser.h")),
    ("images reaching the parser they do not link", {"image/gif.cpp": '#include "parser/parser.h"\n'},
     ("image/gif.cpp:1", "parser/parser.h")),
    ("an upward include written relative", {"view/paint.cpp": '#include "../app/frame.cpp"\n'},
     ("view/paint.cpp:1", "../app/frame.cpp")),
    ("a layer reaching the tests", {"net/http.cpp": '#include "tests/helpers.h"\n'},
     ("net/http.cpp:1", "tests/helpers.h")),
    ("a helper reaching the platform's GUI half", {"base/msg.cpp": '#include "platform/wx/bridge.h"\n'},
     ("base/msg.cpp:1", "platform/wx/bridge.h")),
    ("a wx header in the parser", {"parser/tokens.cpp": '#include <string>\n#include <wx/string.h>\n'},
     ("parser/tokens.cpp:2", "wx/string.h")),
    ("a wx header in the view", {"view/font.h": '  #  include <wx/font.h>\n'},
     ("view/font.h:1", "wx/font.h")),
    ("a wx header in the loader", {"net/sock.cpp": '#include <wx/socket.h>\n'},
     ("net/sock.cpp:1", "wx/socket.h")),
    ("a wx header in the helpers", {"base/settings.cpp": '#include <wx/config.h>\n'},
     ("base/settings.cpp:1", "wx/config.h")),
    ("a wx header in the platform outside its GUI half", {"platform/ini.cpp": '#include <wx/fileconf.h>\n'},
     ("platform/ini.cpp:1", "wx/fileconf.h")),
]


def write_tree(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def run_check(root):
    try:
        return subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True,
                              timeout=60)
    except subprocess.TimeoutExpired:
        raise AssertionError(f"check_includes.py did not end within 60 s on {root}")


class CheckIncludesTest(unittest.TestCase):
    def test_cases(self):
        for name, extra, fault in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                write_tree(root, {**CLEAN, **extra})
                r = run_check(root)
                if fault is None:
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertEqual(r.stderr, "")
                    continue
                self.assertEqual(r.returncode, 1, r.stderr)
                where, include = fault
                self.assertIn(where + ":", r.stderr)
                self.assertIn(include, r.stderr)

    def test_stops_at_the_first_fault(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, {**CLEAN, "net/a.cpp": '#include "app/frame.h"\n#include "ui/history.h"\n',
                              "view/b.cpp": '#include <wx/dc.h>\n'})
            r = run_check(root)
            self.assertEqual(r.returncode, 1)
            self.assertEqual(len(r.stderr.strip().splitlines()), 1, r.stderr)
            self.assertIn('net/a.cpp:1: includes "app/frame.h"', r.stderr)

    def test_a_missing_root_is_no_success(self):
        with tempfile.TemporaryDirectory() as root:
            r = run_check(os.path.join(root, "none"))
            self.assertNotEqual(r.returncode, 0)


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/python3
"""Runs scripts/check-layers (its path is the first argument) on small trees made in a temporary folder."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../scripts/check-layers")

# A tree that keeps every rule: each library includes only downwards or along an allowed same-layer
# direction, nested folders fold into their first-level folder, and tests reach what programs link.
GOOD_TREE = {
    "lib/squirrel/include/squirrel.h": "",
    "lib/squirrel/src/vm/vm.h": '#include "squirrel.h"\n',
    "lib/squirrel/src/api/api.cpp": '#include "../vm/vm.h"\n',
    "lib/sqrat/include/sqrat.h": "#include <squirrel.h>\n",
    "src/platform/gpu/device.h": "",
    "src/platform/gpu/device.cpp": '#include "platform/gpu/device.h"\n#include "platform/gpu/gl/gl_device.h"\n',
    "src/platform/gpu/gl/gl_device.h": '#include "platform/gpu/device.h"\n',
    "src/host/files/reader.h": '#include "platform/gpu/device.h"\n#include <sqrat.h>\n#include <SDL2/SDL.h>\n',
    "src/host/frame/app.h": "",
    "src/host/frame/app.cpp": '#include "host/files/reader.h"\n#include "reader_helpers.h"\n',
    "src/host/frame/reader_helpers.h": "",
    "src/render/draw/quad.h": '#include "host/files/reader.h"\n',
    "src/render/device.cpp": '#include "render/draw/quad.h"\n',
    "src/layout/core/node.h": '#include "render/draw/quad.h"\n',
    "src/layout/runtime/run.cpp": '#include "layout/core/node.h"\n',
    "src/net/transport/session.cpp": '#include "host/frame/app.h"\n',
    "tools/pak/main.cpp": '#include "host/files/reader.h"\n',
    "tools/pak/pak.h": "",
    # The headless runner reaches every layer and the program's own steps.
    "app/steps.h": '#include "render/draw/quad.h"\n',
    "tools/vemra-headless/main.cpp": '#include "layout/core/node.h"\n#include "../../app/steps.h"\n',
    "tests/render/quad_test.cpp": '#include "render/draw/quad.h"\n#include "../../tools/pak/pak.h"\n',
    # Tests and benchmarks may include a library's private headers.
    "tests/host/helpers_test.cpp": '#include "host/frame/reader_helpers.h"\n',
    "bench/host/helpers_bench.cpp": '#include "../../src/host/frame/reader_helpers.h"\n',
    # What other libraries include of each; the rest stays private.
    "src/platform/PUBLIC_HEADERS": "platform/gpu/device.h\n",
    "src/host/PUBLIC_HEADERS": "# Used by render, net and tools.\nhost/files/reader.h\n\nhost/frame/app.h  # net\n",
    "src/render/PUBLIC_HEADERS": "render/draw/quad.h\n",
    "src/layout/core/PUBLIC_HEADERS": "layout/core/node.h\n",
}


class CheckLayersTest(unittest.TestCase):
    def run_check(self, tree, *options):
        code, _, report = self.run_script(tree, *options)
        return code, report

    def run_script(self, tree, *options):
        with tempfile.TemporaryDirectory() as root:
            for path, text in tree.items():
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), "w") as file:
                    file.write(text)
            result = subprocess.run([CHECK, "--root", root, *options], capture_output=True, text=True, timeout=30)
        return result.returncode, result.stdout, result.stderr

    def assert_one_problem(self, tree, path, where, rule):
        code, report = self.run_check(tree)
        self.assertEqual(code, 1)
        lines = [line for line in report.splitlines() if line.startswith("check-layers: " + path)]
        self.assertEqual(len(lines), 1, report)
        self.assertIn(path + where, lines[0])
        self.assertIn(rule, lines[0])

    def test_a_tree_that_keeps_the_layers_passes(self):
        self.assertEqual(self.run_check(GOOD_TREE), (0, ""))

    def test_each_forbidden_include_is_named_with_file_line_and_rule(self):
        cases = [
            ("src/platform/window/window.cpp", '\n#include "host/frame/app.h"\n', ":2: includes \"host/frame/app.h\"",
             "src/platform (platform) may not include src/host (host)"),
            ("src/render/input_use.cpp", '#include "input/keys.h"\n', ":1:",
             "src/render may not include src/input: both are in the media layer"),
            ("lib/sqrat/include/sqrat/host_use.h", '#include "host/frame/app.h"\n', ":1:",
             "lib/sqrat (lib) may not include src/host (host)"),
            ("src/host/script/vm_use.cpp", '#include "../../../lib/squirrel/src/vm/vm.h"\n', ":1:",
             "reaches inside lib/squirrel: only lib/squirrel/include is public"),
            ("tools/pak/draw.cpp", '#include "render/draw/quad.h"\n', ":1:",
             "tools may include only the layers up to host"),
            ("tools/pak/steps_use.cpp", '#include "../../app/steps.h"\n', ":1:",
             "tools may include only the layers up to host"),
            ("src/layout/core/back.cpp", '#include "layout/runtime/run.h"\n', ":1:",
             "src/layout/core may not include src/layout/runtime"),
            ("src/physics/world.cpp", "", "", "its folder is in no layer"),
        ]
        for path, text, where, rule in cases:
            with self.subTest(path=path):
                tree = dict(GOOD_TREE, **{path: text, "src/input/keys.h": "", "src/layout/runtime/run.h": ""})
                self.assert_one_problem(tree, path, where, rule)

    def test_an_include_of_a_private_header_from_another_library_fails(self):
        private_host = "not in the public headers of src/host (src/host/PUBLIC_HEADERS)"
        cases = [
            ("src/render/draw/helpers_use.cpp", '#include <vector>\n#include "host/frame/reader_helpers.h"\n',
             ':2: includes "host/frame/reader_helpers.h": ', private_host),
            ("app/main.cpp", '#include "host/frame/reader_helpers.h"\n', ":1:", private_host),
            ("tools/pak/helpers_use.cpp", '#include "host/frame/reader_helpers.h"\n', ":1:", private_host),
            ("tools/vemra-headless/helpers_use.cpp", '#include "host/frame/reader_helpers.h"\n', ":1:",
             private_host),
            ("src/render/draw/relative_use.cpp", '#include "../../host/frame/reader_helpers.h"\n', ":1:",
             "host/frame/reader_helpers.h is " + private_host),
            ("src/layout/runtime/inner_use.cpp", '#include "layout/core/inner.h"\n', ":1:",
             "not in the public headers of src/layout/core (src/layout/core/PUBLIC_HEADERS)"),
            ("src/layout/core/unlisted_use.cpp", '#include "net/transport/wire.h"\n', ":1:",
             "not in the public headers of src/net/transport (src/net/transport/PUBLIC_HEADERS)"),
        ]
        for path, text, where, rule in cases:
            with self.subTest(path=path):
                tree = dict(GOOD_TREE, **{path: text, "src/layout/core/inner.h": "", "src/net/transport/wire.h": ""})
                self.assert_one_problem(tree, path, where, rule)

    def test_a_list_entry_that_names_no_header_of_its_library_fails(self):
        cases = [
            # The list above has four lines; these follow them.
            ("host/files/moved_away.h\n", ":5: host/files/moved_away.h is no header of the tree"),
            ("# A comment\nplatform/gpu/device.h\n", ":6: platform/gpu/device.h is not a header of src/host"),
        ]
        for text, problem in cases:
            with self.subTest(text=text):
                tree = dict(GOOD_TREE)
                tree["src/host/PUBLIC_HEADERS"] += text
                code, report = self.run_check(tree)
                self.assertEqual(code, 1)
                self.assertIn("check-layers: src/host/PUBLIC_HEADERS" + problem, report)

    def test_list_used_prints_what_other_libraries_include_for_the_list(self):
        tree = dict(GOOD_TREE)
        tree["src/render/draw/frame_use.cpp"] = '#include "../../host/frame/app.h"\n'
        for library in ("src/host", "host/"):
            with self.subTest(library=library):
                # Not reader_helpers.h: only the host itself, tests and benchmarks include it.
                self.assertEqual(self.run_script(tree, "--list-used", library),
                                 (0, "host/files/reader.h\nhost/frame/app.h\n", ""))
        code, _, report = self.run_script(tree, "--list-used", "src/physics")
        self.assertEqual(code, 2)
        self.assertIn("src/physics is no library under src/", report)

    def test_a_cycle_between_folders_fails_with_its_includes(self):
        tree = dict(GOOD_TREE)
        tree["src/host/files/reader.cpp"] = '#include "host/frame/app.h"\n'
        code, report = self.run_check(tree)
        self.assertEqual(code, 1)
        self.assertIn("cycle: src/host/files -> src/host/frame -> src/host/files", report)
        self.assertIn("src/host/files -> src/host/frame: src/host/files/reader.cpp:1 includes host/frame/app.h", report)
        self.assertIn("src/host/frame -> src/host/files: src/host/frame/app.cpp:1 includes host/files/reader.h", report)

    def test_files_in_a_library_folder_and_its_subfolder_can_form_a_cycle(self):
        tree = dict(GOOD_TREE)
        tree["src/render/device.h"] = ""
        tree["src/render/draw/quad.cpp"] = '#include "render/device.h"\n'
        code, report = self.run_check(tree)
        self.assertEqual(code, 1)
        self.assertIn("cycle: src/render -> src/render/draw -> src/render", report)


if __name__ == "__main__":
    unittest.main()

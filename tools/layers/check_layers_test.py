#!/usr/bin/env python3
"""The layering check on small trees: it must name a wrong include and pass the right ones."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'check_layers.py')


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), 'w') as f:
                f.write(text)
        p = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True, timeout=60)
        return p.returncode, p.stdout


class CheckLayers(unittest.TestCase):
    def test_upward_includes_fail_with_file_and_line(self):
        cases = [  # file, its text, the line that must be named
            ('host/comm/a.cpp', '#include "platform/lib/x.h"\n', 1),
            ('platform/drivers/b.cpp', '// one\n#include "mmi/framework/task/ui_task.h"\n', 2),
            ('mmi/framework/gfx/c.h', '#include "shell/handset_wiring.h"\n', 1),
            ('port/d.cpp', '#include "port/x.h"\n  #  include "host/services/e.h"\n', 2),
            ('gfx3d/gl/e.cpp', '#include "wap/wsp/f.h"\n', 1),
            ('java/vm/g.cpp', '#include "mmi/apps/idle/h.h"\n', 1),
        ]
        for path, text, line in cases:
            with self.subTest(path=path):
                rc, out = run({path: text})
                self.assertEqual(rc, 1, out)
                self.assertIn(f'{path}:{line}:', out)

    def test_downward_and_exempt_includes_pass(self):
        rc, out = run({
            'shell/a.cpp': '#include "mmi/apps/idle/x.h"\n#include "port/fiber.h"\n',
            'mmi/apps/idle/b.cpp': '#include "java/vm/vm.h"\n#include "mmi/framework/task/ui_task.h"\n',
            'wap/wsp/c.cpp': '#include "objui/x.h"\n#include "platform/objects/zimlink.h"\n',
            'tests/emulator/d.cpp': '#include "shell/handset_wiring.h"\n',
            'tools/remote_ui/e.cpp': '#include "shell/x.h"\n',
            'host/comm/f.cpp': '#include <platform/x.h>\n#include "host/esim/esim.h"\n',
        })
        self.assertEqual(rc, 0, out)


if __name__ == '__main__':
    unittest.main()

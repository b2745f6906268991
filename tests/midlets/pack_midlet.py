#!/usr/bin/env python3
"""Packs a test MIDlet suite: the manifest first, then every class file of a folder, then the
resource files named after it (at the archive's root)."""
import os
import sys
import zipfile


def main():
    jar, manifest, classes = sys.argv[1:4]
    with zipfile.ZipFile(jar, "w", zipfile.ZIP_DEFLATED) as z:
        z.write(manifest, "META-INF/MANIFEST.MF")
        for root, _, files in os.walk(classes):
            for name in sorted(files):
                if name.endswith(".class"):
                    path = os.path.join(root, name)
                    z.write(path, os.path.relpath(path, classes))
        for resource in sys.argv[4:]:
            z.write(resource, os.path.basename(resource))
    return 0


if __name__ == "__main__":
    sys.exit(main())

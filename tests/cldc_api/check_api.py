#!/usr/bin/env python3
"""Compares the public and protected API of the built class library with the written list.

The library's classes are read with the JDK's javap; each declaration is brought to the list's
form (simple names for the library's own packages, no native or synchronized, only checked
exceptions after throws), and both sides are compared as sets, class by class.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import zipfile

API_PACKAGES = ("java/", "javax/")
OWN_PACKAGE = re.compile(r"\b(?:java\.lang|java\.io|java\.util|javax\.microedition\.io)\.([A-Z]\w*)")
NOT_API_MODIFIERS = {"native", "synchronized", "transient", "volatile", "strictfp"}


def simple(text):
    return OWN_PACKAGE.sub(r"\1", text)


def normalise_member(line, unchecked):
    line = line.strip().rstrip(";").strip()
    throws = []
    m = re.search(r"\sthrows\s+(.*)$", line)
    if m:
        line = line[: m.start()]
        throws = [t.strip() for t in m.group(1).split(",")]
    # A constant's value follows '=': keep it as it is.
    value = ""
    if " = " in line:
        line, value = line.split(" = ", 1)
        value = " = " + value
    line = re.sub(r"\s*,\s*", ", ", line)
    words = [w for w in line.split(" ") if w not in NOT_API_MODIFIERS]
    line = simple(" ".join(words))
    throws = sorted(simple(t) for t in throws if simple(t) not in unchecked)
    if throws:
        line += " throws " + ", ".join(throws)
    return line + value


def normalise_header(line):
    line = line.strip()
    if line.endswith("{"):
        line = line[:-1].strip()
    line = re.sub(r"\s*,\s*", ", ", line)
    return simple(line)


def class_name(header):
    m = re.search(r"\b(?:class|interface)\s+(\S+)", header)
    return m.group(1)


def read_library(jar, javap, packages):
    with tempfile.TemporaryDirectory() as tmp:
        with zipfile.ZipFile(jar) as z:
            names = [n for n in z.namelist() if n.endswith(".class") and n.startswith(packages)]
            z.extractall(tmp, names)
        paths = [os.path.join(tmp, n) for n in sorted(names)]
        if not paths:
            return {}
        out = subprocess.run([javap, "-protected", "-constants"] + paths,
                             check=True, capture_output=True, text=True).stdout
    classes = {}
    current = None
    for raw in out.splitlines():
        if raw.startswith("Compiled from") or not raw.strip():
            continue
        if raw.startswith("}"):
            current = None
            continue
        if current is None:
            header = normalise_header(raw)
            current = {"header": header, "raw": [], "public": header.split(" ")[0] == "public"}
            classes[class_name(header)] = current
        else:
            current["raw"].append(raw)
    # Unchecked exceptions (RuntimeException, Error and their subclasses) are left out of throws.
    parent = {}
    for name, c in classes.items():
        m = re.search(r"\bextends\s+(\w+)", c["header"])
        if m and " interface " not in " " + c["header"] + " ":
            parent[name] = m.group(1)
    unchecked = set()
    for name in classes:
        n = name
        while n in parent:
            n = parent[n]
            if n in ("RuntimeException", "Error"):
                unchecked.add(name)
                break
    unchecked |= {"RuntimeException", "Error"}
    api = {}
    for name, c in classes.items():
        if c["public"]:
            api[name] = (c["header"], {normalise_member(r, unchecked) for r in c["raw"]})
    return api


def read_list(path):
    api = {}
    current = None
    with open(path, encoding="utf-8") as f:
        for lineno, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            if not line[0].isspace():
                header = re.sub(r"\s+", " ", line.strip())
                current = class_name(header)
                if current in api:
                    sys.exit("%s:%d: class %s listed twice" % (path, lineno, current))
                api[current] = (header, set())
            else:
                if current is None:
                    sys.exit("%s:%d: member before any class" % (path, lineno))
                member = re.sub(r"\s+", " ", line.strip())
                if member in api[current][1]:
                    sys.exit("%s:%d: %s listed twice" % (path, lineno, member))
                api[current][1].add(member)
    return api


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--jar", required=True)
    ap.add_argument("--list", required=True)
    ap.add_argument("--javap", default="javap")
    ap.add_argument("--packages", nargs="*", default=list(API_PACKAGES),
                    help="folders of the JAR whose classes are API (java/ javax/ unless given)")
    ap.add_argument("--skip", action="append", default=[],
                    help="a list whose classes another test checks")
    args = ap.parse_args()
    expected = read_list(args.list)
    actual = read_library(args.jar, args.javap, tuple(args.packages))
    for other in args.skip:
        for name in read_list(other):
            if name not in expected:
                actual.pop(name, None)
    problems = []
    for name in sorted(set(expected) | set(actual)):
        if name not in actual:
            problems.append("missing class: " + expected[name][0])
            continue
        if name not in expected:
            problems.append("class not in the list: " + actual[name][0])
            continue
        eh, em = expected[name]
        ah, am = actual[name]
        if eh != ah:
            problems.append("%s: declared as '%s', listed as '%s'" % (name, ah, eh))
        for m in sorted(em - am):
            problems.append("%s: missing: %s" % (name, m))
        for m in sorted(am - em):
            problems.append("%s: not in the list: %s" % (name, m))
    for p in problems:
        print(p)
    members = sum(len(m) for _, m in expected.values())
    print("%d classes, %d members listed; %d differences" % (len(expected), members, len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

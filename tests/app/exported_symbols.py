#!/usr/bin/env python3
"""The library's dynamic symbols are exactly the functions its public headers
declare: nothing of the C++ internals leaves it, and every declared function
exists. Usage: exported_symbols.py <libvxq_j8.so> <include dir>"""
import glob
import os
import re
import subprocess
import sys

library, include = sys.argv[1], sys.argv[2]

declared = set()
for header in glob.glob(os.path.join(include, "vxq_j8", "*.h")):
    text = open(header, encoding="utf-8").read()
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)  # comments name functions too
    text = re.sub(r"^\s*#.*$", " ", text, flags=re.M)  # so do macro definitions
    for decl in text.split(";"):
        m = re.search(r"\bVXQ_API\b[^(]*?\b([A-Za-z_]\w*)\s*\(", decl)
        if m:
            declared.add(m.group(1))

out = subprocess.run(["nm", "-D", "--defined-only", library], check=True, capture_output=True, text=True).stdout
exported = set()
for line in out.splitlines():
    parts = line.split()
    if len(parts) >= 3:
        exported.add(parts[2].split("@")[0])

extra = sorted(exported - declared)
missing = sorted(declared - exported)
if extra:
    print("exported but not declared in a public header:")
    for name in extra:
        print("  " + name)
if missing:
    print("declared in a public header but not exported:")
    for name in missing:
        print("  " + name)
if not declared:
    print("no declarations found under " + include)
    sys.exit(1)
print(f"{len(declared)} declared, {len(exported)} exported")
sys.exit(1 if extra or missing else 0)

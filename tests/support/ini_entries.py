#!/usr/bin/env python3
"""Reads an INI file with Python's configparser, which shares nothing with
the library's profile functions, and prints every entry in file order, one
a line: "[section]" for each section, "key=value" for each of its keys.
Names keep their case; a repeated section or key fails the read (exit 1).
Usage: ini_entries.py FILE"""
import configparser
import sys

parser = configparser.ConfigParser(interpolation=None, strict=True, delimiters=("=",),
                                   comment_prefixes=(";",), inline_comment_prefixes=None)
parser.optionxform = str
try:
    with open(sys.argv[1], encoding="utf-8") as f:
        parser.read_file(f)
except (OSError, configparser.Error) as e:
    print(e, file=sys.stderr)
    sys.exit(1)
for section in parser.sections():
    print("[%s]" % section)
    for key, value in parser.items(section, raw=True):
        print("%s=%s" % (key, value))

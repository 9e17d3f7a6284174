#!/usr/bin/env python3
"""Builds a ZIP archive for the download tests, hostile names included.

Usage: make_zip.py OUT [--corrupt-crc NAME] NAME CONTENT [NAME CONTENT ...]

Entries are written in the order given, deflated, under their names exactly
as given (zipfile keeps "..", leading slashes and backslashes on POSIX). A
name ending in "/" is a directory entry. --corrupt-crc changes the stored
CRC-32 of the entry NAME in both of its headers, so that its data no longer
matches.
"""

import struct
import sys
import zipfile
import zlib


def main():
    args = sys.argv[1:]
    out = args.pop(0)
    corrupt = None
    if args and args[0] == "--corrupt-crc":
        corrupt = args[1]
        args = args[2:]
    pairs = list(zip(args[0::2], args[1::2]))
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, content in pairs:
            archive.writestr(name, content.encode("utf-8"))
    if corrupt is not None:
        content = dict(pairs)[corrupt].encode("utf-8")
        right = struct.pack("<I", zlib.crc32(content))
        wrong = struct.pack("<I", zlib.crc32(content) ^ 0xFFFFFFFF)
        data = open(out, "rb").read()
        if data.count(right) != 2:
            sys.exit("the CRC of the entry to corrupt is not unique in the archive")
        open(out, "wb").write(data.replace(right, wrong))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""A peer for qdxtool's benchmark: the same conversions with Python's zlib module.

    zlib_peer.py pack SRC DST     every file below SRC -> DST/<same path>.zz (zlib, default level)
    zlib_peer.py unpack SRC DST   every *.zz below SRC -> DST/<same path without .zz>
"""
import os
import sys
import zlib


def files_below(root):
    for folder, _, names in os.walk(root):
        for name in sorted(names):
            yield os.path.join(folder, name)


def convert(src, dst, suffix_in, suffix_out, transform):
    for path in files_below(src):
        if not path.endswith(suffix_in):
            continue
        relative = os.path.relpath(path, src)
        if suffix_in:
            relative = relative[: -len(suffix_in)]
        target = os.path.join(dst, relative + suffix_out)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(path, "rb") as source:
            data = transform(source.read())
        with open(target, "wb") as out:
            out.write(data)


def main(argv):
    if len(argv) != 4 or argv[1] not in ("pack", "unpack"):
        sys.stderr.write(__doc__)
        return 2
    _, command, src, dst = argv
    if command == "pack":
        convert(src, dst, "", ".zz", zlib.compress)
    else:
        convert(src, dst, ".zz", "", zlib.decompress)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

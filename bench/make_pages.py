#!/usr/bin/env python3
"""Writes a tree of HTML-like pages for qdxtool's benchmark, the same every run.

    make_pages.py DIR [COUNT]     COUNT pages (default 2000) of 1 to 60 KiB in DIR/sNN/
"""
import os
import random
import sys

WORDS = ("device status network interface address gateway mask enable disable save apply "
         "firmware version uptime port speed duplex link vlan wireless channel power signal "
         "user password admin login logout reboot reset config value table row").split()
TAGS = ("p", "td", "span", "div", "li", "b", "label", "option")


def page(rng, size):
    parts = ["<html>\r\n<head><title>%s</title></head>\r\n<body>\r\n" % rng.choice(WORDS)]
    length = len(parts[0])
    while length < size:
        tag = rng.choice(TAGS)
        words = " ".join(rng.choice(WORDS) for _ in range(rng.randint(2, 12)))
        line = '<%s class="%s" id="f%d">%s %d</%s>\r\n' % (
            tag, rng.choice(WORDS), rng.randint(0, 9999), words, rng.randint(0, 65535), tag)
        parts.append(line)
        length += len(line)
    text = "".join(parts).encode("ascii")[: size - 16]
    return text + b"</body></html>\r\n"


def main(argv):
    if len(argv) not in (2, 3):
        sys.stderr.write(__doc__)
        return 2
    root = argv[1]
    count = int(argv[2]) if len(argv) == 3 else 2000
    rng = random.Random(20040717)
    for i in range(count):
        folder = os.path.join(root, "s%02d" % (i // 100))
        os.makedirs(folder, exist_ok=True)
        size = rng.randint(1024, 60 * 1024)
        with open(os.path.join(folder, "page%04d.htm" % i), "wb") as out:
            out.write(page(rng, size))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

# SPDX-License-Identifier: MIT
"""set-tree.py DIR [--files N] [--min BYTES] [--max BYTES] [--seed S] [--empty N]

A folder tree of small files of random bytes for the set measurements
(compare-par2-set.sh, set-damage.sh): N files (10 000 by default) of MIN to MAX
bytes each (1 to 64 KiB), spread over nested folders three levels deep, with
names that hold spaces and bytes beyond ASCII here and there; --empty N adds
N empty files and an empty folder. The same seed gives the same tree, byte for
byte. Prints the total of the files' bytes.
"""
import argparse
import os
import random
import sys


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("dir")
    ap.add_argument("--files", type=int, default=10000)
    ap.add_argument("--min", type=int, default=1024)
    ap.add_argument("--max", type=int, default=65536)
    ap.add_argument("--seed", type=int, default=31)
    ap.add_argument("--empty", type=int, default=0)
    a = ap.parse_args()
    rng = random.Random(a.seed)
    root = os.fsencode(a.dir)
    os.makedirs(root, exist_ok=False)
    # Folders: ten at the top, up to ten in each, up to five in each of those.
    folders = [b""]
    for i in range(10):
        top = b"d%02d" % i
        folders.append(top)
        for j in range(rng.randint(2, 10)):
            mid = top + b"/sub %d" % j if j % 3 == 0 else top + b"/s\xc3\xa9rie%d" % j if j % 3 == 1 else top + b"/s%d" % j
            folders.append(mid)
            for k in range(rng.randint(0, 5)):
                folders.append(mid + b"/leaf%d" % k)
    for f in folders:
        os.makedirs(os.path.join(root, f), exist_ok=True)
    total = 0
    for n in range(a.files):
        folder = folders[rng.randrange(len(folders))]
        name = b"file %05d.bin" % n if n % 7 == 0 else b"f%05d" % n
        size = rng.randint(a.min, a.max)
        with open(os.path.join(root, folder, name), "wb") as out:
            out.write(rng.randbytes(size))
        total += size
    for n in range(a.empty):
        folder = folders[rng.randrange(len(folders))]
        open(os.path.join(root, folder, b"empty%d" % n), "wb").close()
    if a.empty:
        os.makedirs(os.path.join(root, b"empty folder"))
    print(total)
    return 0


if __name__ == "__main__":
    sys.exit(main())

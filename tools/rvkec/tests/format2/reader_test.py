#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Checks the bytes `rvkec encode` and `rvkec protect` write against reader.py, the reader
written from docs/container-format.md alone, over a table of settings; then damages files and
has that reader repair them from the document alone, beside the tool's own decode and repair.

Usage: reader_test.py PATH/TO/rvkec      (exit status 0 when every case passes)
"""

import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reader as f2  # noqa: E402

RVKEC = None
GUARD = f2.RSCode(f2.Field.get(f2.GUARD_POLY), 255, 223, 2)
failures = []


def run(*args, stdin=None):
    return subprocess.run([RVKEC, *args], input=stdin, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, check=False)


def content(length, seed):
    """Bytes that are neither all zeros nor periodic, so that a misplaced slice shows."""
    return random.Random(seed).randbytes(length)


def expect(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL: " + what)
    return cond


def rebuild_check(name, data, original, default_z):
    try:
        f2.Reader(data, original, quiet=True).run(require_default_z=default_z)
        return True
    except f2.Mismatch as e:
        return expect(False, "%s: %s" % (name, e))


def k_for_percent(percent):
    """`-r P%`: RS(255, K) with the largest K whose parity is at least P % of the data."""
    return max(k for k in range(1, 254) if 100 * (255 - k) >= percent * k)


# ---------------------------------------------------------------- the table of settings

Z_ALL = [64, 128, 256, 512, 1024, 2048, 4096]

# (options, lengths, expected (n, k) or None); every case is written both as a container and as
# recovery data beside the original. Without --sector-size the reader also checks that Z is the
# one the document says rvkec picks (the smallest |R|, the larger Z on a tie).
CASES = []
# Every sector size given: an empty file, one byte, a sector less one byte, exactly one sector, a
# sector and one byte.
for z in Z_ALL:
    CASES.append((["--sector-size", str(z)], [0, 1, z - 1, z, z + 1], (255, 223)))
CASES += [
    # Defaulted sector size, from tiny to several table blocks' worth of entries.
    ([], [0, 1, 63, 64, 65, 4095, 4096, 4097, 20000, 150000], (255, 223)),
    # Slice boundaries: with Z = 64 and k = 223, S grows by a sector past 223 * 64 bytes.
    (["--sector-size", "64"], [223 * 64 - 1, 223 * 64, 223 * 64 + 1, 2 * 223 * 64 + 1], (255, 223)),
    # Several table blocks (3568 entry bytes each): 60 000 bytes in sectors of 64 bytes.
    (["--sector-size", "64"], [60000], (255, 223)),
    # The -r percentages (the help's table) map to RS(255, K).
    (["-r", "5%"], [1, 5000, 30000], (255, k_for_percent(5))),
    (["-r", "10%"], [5000], (255, k_for_percent(10))),
    (["-r", "25%", "--sector-size", "128"], [127, 128, 129, 5000], (255, k_for_percent(25))),
    (["-r", "50%"], [1, 9000], (255, k_for_percent(50))),
    (["-r", "100%", "--sector-size", "256"], [256, 127 * 256, 127 * 256 + 1], (255, k_for_percent(100))),
    # Short codes: slice boundaries at k * Z, the smallest code, the stored example's code.
    (["--code", "15,9", "--first-root", "1", "--sector-size", "64"],
     [75, 9 * 64 - 1, 9 * 64, 9 * 64 + 1, 3 * 9 * 64], (15, 9)),
    (["--code", "15,9", "--first-root", "1"], [75, 3000], (15, 9)),
    (["--code", "3,1", "--sector-size", "64"], [1, 64, 130], (3, 1)),
    # A field polynomial that is irreducible but not primitive (alpha is not x), and a first
    # root given as a power of the primitive element.
    (["--code", "40,31", "--field", "0x11B", "--first-root", "a^3", "--sector-size", "128"],
     [3000, 31 * 128], (40, 31)),
    (["--field", "x^8+x^5+x^3+x^2+1", "--first-root", "0x1D"], [2000], (255, 223)),
    # The document's worked example (it says rvkec picks Z = 1024 for it).
    ([], [1000000], (255, 223)),
]


def random_cases(count, seed):
    """Codes, sector sizes and lengths drawn at random (always the same ones), lengths near the
    slice and sector boundaries of the drawn code."""
    rng = random.Random(seed)
    out = []
    for _ in range(count):
        n = rng.choice([rng.randint(3, 40), rng.randint(3, 255)])
        k = rng.randint(1, n - 2)
        z = rng.choice([None] + Z_ALL)
        zz = z or 64
        edge = rng.choice([k * zz, zz, k * zz * rng.randint(1, 3), rng.randint(1, 30000)])
        lengths = sorted({max(0, edge + rng.choice([-1, 0, 1])) for _ in range(2)})
        opts = ["--code", "%d,%d" % (n, k)] + (["--sector-size", str(z)] if z else [])
        out.append((opts, [x for x in lengths if x <= 60000], (n, k)))
    return out


CASES += random_cases(16, 2)


def check_settings(tmp):
    count = 0
    for ci, (opts, lengths, code) in enumerate(CASES):
        default_z = "--sector-size" not in opts
        for length in lengths:
            name = "%s L=%d" % (" ".join(opts) or "defaults", length)
            orig = content(length, 1000 * ci + length)
            src = os.path.join(tmp, "in.bin")
            with open(src, "wb") as fh:
                fh.write(orig)
            cont = os.path.join(tmp, "in.rvk")
            rec = src + ".rvk"
            for path in (cont, rec):
                if os.path.exists(path):
                    os.unlink(path)
            r = run("encode", "-q", *opts, src, cont)
            if not expect(r.returncode == 0, "%s: encode exit %d: %s" % (name, r.returncode, r.stderr)):
                continue
            r = run("protect", "-q", *opts, src)
            if not expect(r.returncode == 0, "%s: protect exit %d: %s" % (name, r.returncode, r.stderr)):
                continue
            with open(cont, "rb") as fh:
                cdata = fh.read()
            with open(rec, "rb") as fh:
                rdata = fh.read()
            rebuild_check(name + " (container)", cdata, None, default_z)
            rebuild_check(name + " (recovery data)", rdata, orig, default_z)
            # Both forms carry the same header but for the form byte; the code the options ask for.
            hc = f2.record_fields(cdata[-128:], GUARD)
            hr = f2.record_fields(rdata[-128:], GUARD)
            if expect(hc is not None and hr is not None, name + ": no valid trailing record"):
                expect((hc["n"], hc["k"]) == code, "%s: RS(%d, %d), expected RS(%d, %d)"
                       % (name, hc["n"], hc["k"], code[0], code[1]))
                hr["form"] = 1
                expect(hc == hr, "%s: the container's header %s, the recovery data's %s" % (name, hc, hr))
            count += 2
    return count


def check_sets(tmp):
    """Sets (protect -o): the file table read from the document's layout, the set's data rebuilt
    from the files under the base folder, and every byte of the recovery file with it."""
    tree = os.path.join(tmp, "set")
    files = {
        "a.bin": content(5000, 1), "sub/with space": content(64, 2), "sub/deep/\u00e9t\u00e9": content(65, 3),
        "empty": b"", "sub/empty too": b"", "one": content(1, 4),
    }
    count = 0
    for opts in ([], ["--code", "15,9", "--sector-size", "64"], ["-r", "50%", "--sector-size", "4096"]):
        name = "set " + (" ".join(opts) or "defaults")
        if os.path.exists(tree):
            shutil.rmtree(tree)
        for rel, data in files.items():
            os.makedirs(os.path.dirname(os.path.join(tree, rel)), exist_ok=True)
            write(os.path.join(tree, rel), data)
        os.makedirs(os.path.join(tree, "empty folder"))
        rvk = os.path.join(tmp, "set.rvk")
        if os.path.exists(rvk):
            os.unlink(rvk)
        r = run("protect", "-q", *opts, "-o", rvk, tree)
        if not expect(r.returncode == 0, "%s: protect exit %d: %s" % (name, r.returncode, r.stderr)):
            continue
        data = read(rvk)
        try:
            f2.Reader(data, None, quiet=True, base=tmp).run()
        except f2.Mismatch as e:
            expect(False, "%s: %s" % (name, e))
        # (The reader above checked the record whole; the repairing reader reads one file's only.)
        expect(int.from_bytes(data[-128 + 8:-128 + 10], "little") == 3 and data[-128 + 20] == 1,
               name + ": not a version-3 header of kind 1")
        count += 1
    return count


def check_stored_example():
    """The stored example the document describes (its Z is the default one)."""
    data = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
    rebuild_check("data/format2-example.rvk", read(os.path.join(data, "format2-example.rvk")), None, True)
    rebuild_check("data/format2-v3-example.rvk", read(os.path.join(data, "format2-v3-example.rvk")), None, True)


def check_default_z(tmp):
    """The document's examples of the sector size rvkec picks, which does not grow with L."""
    for length, z in ((200000, 1024), (500000, 512), (1000000, 512)):
        src = os.path.join(tmp, "z.bin")
        write(src, bytes(length))
        r = run("encode", "-q", src, "-")
        h = f2.record_fields(r.stdout[-128:], GUARD) if r.returncode == 0 else None
        expect(h is not None and 1 << h["logz"] == z,
               "L = %d: Z = %s, the document says %d" % (length, h and 1 << h["logz"], z))


def check_stream(tmp):
    """`rvkec encode - -` writes the same bytes as from a file."""
    orig = content(5000, 7)
    src = os.path.join(tmp, "s.bin")
    with open(src, "wb") as fh:
        fh.write(orig)
    r1 = run("encode", "-q", src, "-")
    r2 = run("encode", "-q", "-", "-", stdin=orig)
    expect(r1.returncode == 0 and r2.returncode == 0 and r1.stdout == r2.stdout and r1.stdout,
           "encode - -: not the bytes of encode FILE -")
    if r2.returncode == 0:
        rebuild_check("encode - - (container)", r2.stdout, None, True)


# ---------------------------------------------------------------- repairing from the document

def write(path, data):
    with open(path, "wb") as fh:
        fh.write(data)


def read(path):
    with open(path, "rb") as fh:
        return fh.read()


def damage_cases():
    """(name, options, length, form, damage, expect_intact). damage(file bytes, original bytes,
    layout (version 3's), R offset) returns the damaged (file, original)."""
    cases = []

    def zero_sectors(data, off, z, which):
        data = bytearray(data)
        for i in which:
            data[off + i * z:off + i * z + z] = bytes(z)
        return bytes(data)

    # A zeroed data sector and a sector with one wrong byte, among three table blocks.
    def d1(data, orig, lay, r0, z):
        data = bytearray(zero_sectors(data, lay.start, z, [7]))
        data[lay.start + 100 * z + 5] ^= 0x40
        return bytes(data), None
    cases.append(("container, a zeroed sector and a wrong byte", ["--sector-size", "64"], 60000, 1, d1, True))

    # n - k = 6 damaged sectors in one column (data and parity): the most that can be erased.
    def d2(data, orig, lay, r0, z):
        g = lay.G
        data = zero_sectors(data, lay.start, z, [j * g + 1 for j in (0, 2, 4, 7)])
        for j in (9, 12):
            data = zero_sectors(data, r0 + lay.parity_sector((j - 9) * g + 1), z, [0])
        return data, None
    cases.append(("container, n - k sectors of one column", ["--code", "15,9", "--sector-size", "64"],
                  3 * 9 * 64, 1, d2, True))

    # One more than n - k: beyond repair, and both readers must say so.
    def d3(data, orig, lay, r0, z):
        g = lay.G
        return zero_sectors(data, lay.start, z, [j * g + 2 for j in range(7)]), None
    cases.append(("container, n - k + 1 sectors of one column", ["--code", "15,9", "--sector-size", "64"],
                  3 * 9 * 64, 1, d3, False))

    # A cut-off end: only the leading copy gives the header; the last parity sectors are missing
    # and a data sector is zeroed.
    def d4(data, orig, lay, r0, z):
        data = zero_sectors(data, lay.start, z, [3])
        cut = r0 + lay.parity_sector(lay.P - 2) + 10
        return data[:cut], None
    cases.append(("container cut off in its parity", ["--sector-size", "64"], 20000, 1, d4, True))

    # Recovery data beside the original: a zeroed region of the original, a parity sector
    # overwritten, and a wrong byte in a table sector (restored from the others of its group).
    def d5(data, orig, lay, r0, z):
        orig = bytearray(orig)
        orig[1000:1100] = bytes(100)
        data = bytearray(data)
        parity = lay.parity_sector(0)
        data[parity:parity + z] = bytes((7 * i + 1) & 0xFF for i in range(z))
        data[lay.table_sector(0) + 40] ^= 0xFF
        return bytes(data), bytes(orig)
    cases.append(("recovery data, a zeroed region of the original", ["--sector-size", "64"], 30000, 0, d5, True))
    return cases


def check_repairs(tmp):
    for name, opts, length, form, damage, intact in damage_cases():
        orig = content(length, length)
        src = os.path.join(tmp, "r.bin")
        write(src, orig)
        if form == 1:
            path = os.path.join(tmp, "r.rvk")
            if os.path.exists(path):
                os.unlink(path)
            r = run("encode", "-q", *opts, src, path)
        else:
            path = src + ".rvk"
            if os.path.exists(path):
                os.unlink(path)
            r = run("protect", "-q", *opts, src)
        if not expect(r.returncode == 0, "%s: writing failed: %s" % (name, r.stderr)):
            continue
        data = read(path)
        h = f2.record_fields(data[-128:], GUARD)
        z = 1 << h["logz"]
        lay = f2.Layout3(h["n"], h["k"], z, length)
        r0 = lay.base if form == 1 else 0
        bad, bad_orig = damage(data, orig, lay, r0, z)
        write(path, bad)
        if bad_orig is not None:
            write(src, bad_orig)
        # The reader written from the document.
        try:
            out, rep = f2.repair(bad, bad_orig)
            ok = rep["intact"] and out == orig
            expect(ok == intact, "%s: the document's reader %s (damaged %s, missing %s, restored %s)"
                   % (name, "repaired it" if ok else "did not repair it", rep["damaged"], rep["missing"],
                      rep["restored"]))
        except f2.Mismatch as e:
            expect(not intact, "%s: the document's reader refused it: %s" % (name, e))
        # The tool, on the same damage.
        if form == 1:
            dst = os.path.join(tmp, "r.out")
            if os.path.exists(dst):
                os.unlink(dst)
            r = run("decode", path, dst)
            if intact:
                expect(r.returncode == 0 and read(dst) == orig,
                       "%s: rvkec decode exit %d: %s" % (name, r.returncode, r.stderr))
            else:
                expect(r.returncode == 1 and not os.path.exists(dst),
                       "%s: rvkec decode exit %d on damage beyond repair" % (name, r.returncode))
        else:
            r = run("repair", "--no-backup", path)
            expect(r.returncode == (0 if intact else 1) and (read(src) == orig) == intact,
                   "%s: rvkec repair exit %d: %s" % (name, r.returncode, r.stderr))


def main(argv):
    global RVKEC
    if len(argv) != 1:
        sys.stderr.write(__doc__)
        return 2
    RVKEC = os.path.abspath(argv[0])
    with tempfile.TemporaryDirectory(prefix="rvkec-format2-") as tmp:
        count = check_settings(tmp)
        count += check_sets(tmp)
        check_stream(tmp)
        check_stored_example()
        check_default_z(tmp)
        check_repairs(tmp)
    if failures:
        print("%d of the checks failed" % len(failures))
        return 1
    print("format 2 as the document describes it: %d files rebuilt byte for byte, "
          "%d damaged files repaired or refused alike" % (count, len(damage_cases())))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""metadata-loss.py [--rvkec PATH] [--mib N] [--seeds N] [--percent P ...] [--keep]

How often format 2's metadata (header records and sector table) is lost where the data alone
would have been repaired. A file of N MiB of random bytes (64 by default) is protected
(`rvkec protect`) and encoded as a container (`rvkec encode`); then, for each share P of the
4 KiB blocks (1, 5 and 10 % by default) and each seed, that share of the blocks is zeroed at
random over the whole recovery file (FILE.rvk; the file itself untouched), over both the file
and its recovery file ("both"), or over the whole container, and `rvkec verify` judges the
result. The same damage is then applied again with the
metadata's bytes (every header copy, and both table copies or every table sector, with the
blocks of whole sectors they stand in) put back as written: the data alone
damaged. A case counts as *refused for the metadata* when the damaged file is refused while the
data alone is recovered intact (the two differ in the metadata's bytes only).

Prints one row per form and share: cases, the data alone repairable, the table lost, refused
with the table lost although the data alone is repairable, and cases whose header was lost.
Takes about a second per case on 64 MiB; not part of the test suite. Standard library only.
"""

import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

BLOCK = 4096


def header_of(path):
    """(version, n, k, Z, L) from the last header copy of `path`."""
    with open(path, "rb") as f:
        f.seek(-128, os.SEEK_END)
        rec = f.read(128)
    return int.from_bytes(rec[8:10], "little"), rec[12], rec[13], 1 << rec[17], int.from_bytes(rec[24:32], "little")


def layout3(length, n, k, z):
    """Version 3: |R|, the spans in R of the header blocks and the table sectors, and where R
    begins in a container (docs/container-format.md, Layout arithmetic)."""
    per_slice = -(-length // k)
    s = -(-per_slice // z) * z
    g = s // z
    d = -(-length // z)
    p = (n - k) * g
    carrying = -(-(8 * (d + p)) // (z - 8))
    groups = -(-carrying // 126)
    m = -(-carrying // groups) if groups else 0
    t = groups * (2 * m + 2)
    u = p + t
    split1, split2 = u // 3, u - u // 3
    head, mid = max(z, 256), max(z, 128)

    def slot(x):
        return head + x * z + (mid if x >= split1 else 0) + (mid if x >= split2 else 0)

    size = slot(u) + 256
    spans = [(0, head), (head + split1 * z, mid), (head + split2 * z + mid, mid), (size - 256, 256)]
    spans += [(slot(e + (2 * e + 1) * p // (2 * t)), z) for e in range(t)]
    start = max(z, 128)
    return size, spans, start, start + d * z


def layout(length, n=255, k=223, z=4096):
    """Version 2: offsets in R of the metadata (docs/container-format.md, Layout arithmetic)."""
    per_slice = -(-length // k)
    s = -(-per_slice // z) * z
    g = s // z
    d = -(-length // z)
    p = (n - k) * g
    entry_bytes = 8 * (d + p)
    full, rem = divmod(entry_bytes, 3568)
    t = 4080 * full + (16 * (-(-rem // 16) + 32) if rem else 0)
    size = 768 + 2 * t + p * z
    parity = 384 + t
    table_b = parity + p * z + 128
    spans = [(0, 256 + t),                 # copies 0, 1 and table A
             (parity - 128, 128),          # copy 2
             (table_b - 128, 128 + t),     # copy 3 and table B
             (size - 256, 256)]            # copies 4, 5
    return size, spans


def verify(rvkec, path, original=None):
    args = [rvkec, "verify", "-j", "4", path] + ([original] if original else [])
    r = subprocess.run(args, capture_output=True, text=True)
    out = r.stdout + r.stderr
    table = re.search(r"^\s*sector table\s+(.*)$", out, re.M)
    header = re.search(r"^\s*header\s+(.*)$", out, re.M)
    return {
        # Intact (0), or repairable (3: the original or its recovery data damaged, and both
        # restored by `rvkec repair`).
        "ok": r.returncode in (0, 3),
        "status": r.returncode,
        "table_lost": bool(table and table.group(1).startswith("lost")),
        "header_lost": r.returncode != 0 and not header,
        "report": out,
    }


def damage(pristine, target, share, seed, keep_spans=(), fill="zero"):
    """Copies `pristine` to `target` with `share` of its 4 KiB blocks zeroed, or overwritten with
    random bytes (chosen by `seed`), then puts the bytes of `keep_spans` back as they were."""
    shutil.copyfile(pristine, target)
    size = os.path.getsize(pristine)
    blocks = -(-size // BLOCK)
    rng = random.Random(seed)
    hit = rng.sample(range(blocks), max(1, round(blocks * share)))
    with open(target, "r+b") as f:
        for b in hit:
            f.seek(b * BLOCK)
            count = min(BLOCK, size - b * BLOCK)
            f.write(bytes(count) if fill == "zero" else rng.randbytes(count))
        if keep_spans:
            with open(pristine, "rb") as src:
                for start, length in keep_spans:
                    src.seek(start)
                    f.seek(start)
                    f.write(src.read(length))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--rvkec", default="build/release/tools/rvkec/rvkec")
    ap.add_argument("--mib", type=int, default=64)
    ap.add_argument("--seeds", type=int, default=20)
    ap.add_argument("--percent", type=float, nargs="+", default=[1, 5, 10])
    ap.add_argument("--forms", nargs="+", default=["recovery", "both", "container"],
                    choices=["recovery", "both", "container"])
    ap.add_argument("--fill", default="zero", choices=["zero", "random"],
                    help="what the damaged blocks hold: zeros (the default) or random bytes")
    ap.add_argument("--verbose", action="store_true", help="print each case's verdicts")
    a = ap.parse_args()
    rvkec = os.path.realpath(a.rvkec)
    tmp = tempfile.mkdtemp(prefix="metadata-loss.")
    try:
        data = os.path.join(tmp, "data")
        with open(data, "wb") as f:
            rng = random.Random(1)
            for _ in range(a.mib):
                f.write(rng.randbytes(1 << 20))
        length = a.mib << 20
        subprocess.run([rvkec, "protect", data], check=True, capture_output=True)
        subprocess.run([rvkec, "encode", data, data + ".c"], check=True, capture_output=True)
        version, n, k, z, _ = header_of(data + ".rvk")
        if version >= 3:
            size, spans, start, base = layout3(length, n, k, z)
        else:
            size, spans = layout(length, n, k, z)
            start, base = 128, 128 + length
        assert os.path.getsize(data + ".rvk") == size, "the layout arithmetic does not match the file"
        forms = {
            "recovery": (data + ".rvk", spans),
            "both": (data + ".rvk", spans),
            "container": (data + ".c", [(0, start)] + [(base + s, l) for s, l in spans]),
        }
        work = os.path.join(tmp, "work")
        print(f"{a.mib} MiB, RS({n},{k}), sectors of {z} bytes, format 2 version {version}, {a.seeds} seeds,"
              f" blocks filled with {a.fill}s; rvkec: {rvkec}")
        print(f"{'form':<10} {'zeroed':>6} {'cases':>5} {'data alone ok':>13} {'table lost':>10} "
              f"{'refused, data ok':>16} {'header lost':>11}")
        for form in a.forms:
            pristine, meta = forms[form]
            target = work + (".c" if form == "container" else ".rvk")
            original = data if form == "recovery" else work if form == "both" else None
            for pct in a.percent:
                cases = alone_ok = table_lost = refused = header_lost = 0
                for seed in range(a.seeds):
                    if form == "both":  # the file itself damaged alike (other blocks)
                        damage(data, work, pct / 100, seed + 1000, fill=a.fill)
                    damage(pristine, target, pct / 100, seed, meta, a.fill)
                    alone = verify(rvkec, target, original)
                    damage(pristine, target, pct / 100, seed, fill=a.fill)
                    full = verify(rvkec, target, original)
                    cases += 1
                    alone_ok += alone["ok"]
                    table_lost += full["table_lost"]
                    header_lost += full["header_lost"]
                    # The same damage but for the metadata's bytes: any difference is theirs.
                    refused += alone["ok"] and not full["ok"]
                    if a.verbose:
                        print(f"  {form} {pct}% seed {seed}: alone {alone['status']}, damaged {full['status']}"
                              f"{', table lost' if full['table_lost'] else ''}"
                              f"{', header lost' if full['header_lost'] else ''}", flush=True)
                print(f"{form:<10} {pct:>5g}% {cases:>5} {alone_ok:>13} {table_lost:>10} {refused:>16} "
                      f"{header_lost:>11}", flush=True)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Checks the documents that --json prints against the text reports of the same runs, over a
table of damage to recovery data beside its file, to containers of format 2 and to a format-1
container: every count and range of the text is in the document with the same value, the
document's status is the exit status and its verdict the one that status stands for, and file
names of any bytes come out as valid JSON. Also the documents of encode, protect and of errors.

Usage: json_report_test.py PATH/TO/rvkec      (exit status 0 when every case passes)
"""

import json
import os
import random
import re
import subprocess
import sys
import tempfile

RVKEC = None
failures = []
STATUS_OF = {"intact": 0, "repairable": 3, "lost": 1}


def run(*args):
    return subprocess.run([RVKEC, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)


def expect(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL: " + what)
    return cond


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def document(proc, what):
    """The one JSON document on standard output (None, and a failure, if there is not one)."""
    try:
        doc = json.loads(proc.stdout.decode("utf-8"))
    except (UnicodeDecodeError, json.JSONDecodeError) as e:
        expect(False, "%s: stdout is not one JSON document (%s): %r" % (what, e, proc.stdout[:200]))
        return None
    expect(doc.get("schema") == 1, "%s: schema %r" % (what, doc.get("schema")))
    expect(doc.get("status") == proc.returncode,
           "%s: document status %r, exit status %d" % (what, doc.get("status"), proc.returncode))
    return doc


def report_lines(text):
    """{label: value} of the report's two-column lines, and its listed ranges."""
    fields, ranges, more = {}, [], 0
    for line in text.splitlines():
        m = re.match(r"^    bytes (\d+)-(\d+)$", line)
        if m:
            ranges.append([int(m.group(1)), int(m.group(2))])
            continue
        m = re.match(r"^    \.\.\. and (\d+) more range", line)
        if m:
            more = int(m.group(1))
            continue
        if line.startswith("  ") and len(line) > 23 and line[22] == " " and line[2] != " ":
            fields[line[2:23].rstrip()] = line[23:]
    return fields, ranges, more


def sector_text(counts):
    """The text report's "data sectors" value for the document's counts."""
    s = "%d: %d intact" % (counts["total"], counts["intact"])
    for key, word in (("displaced", "found displaced"), ("damaged", "damaged"), ("missing", "missing"),
                      ("unchecked", "unchecked (no table)")):
        if counts[key]:
            s += ", %d %s" % (counts[key], word)
    return s


def compare_format2(doc, text, what, all_ranges):
    f, ranges, more = report_lines(text)
    expect(f.get("original size") == "%d bytes" % doc["sizes"]["original"], what + ": original size")
    h = doc["header"]
    expect(f.get("header", "").startswith("%d of %d copies intact" % (h["intact"], h["copies"])),
           "%s: header %r vs %r" % (what, f.get("header"), h))
    expect(f.get("data sectors") == sector_text(doc["sectors"]["data"]),
           "%s: data sectors %r vs %r" % (what, f.get("data sectors"), doc["sectors"]["data"]))
    expect(f.get("parity sectors") == sector_text(doc["sectors"]["parity"]),
           "%s: parity sectors %r vs %r" % (what, f.get("parity sectors"), doc["sectors"]["parity"]))
    c = doc["columns"]
    expect(f.get("columns decoded") == "%d of %d" % (c["decoded"], c["total"]), what + ": columns decoded")
    expect(f.get("codewords corrected") == str(doc["codewords_corrected"]), what + ": codewords corrected")
    expect(f.get("symbols corrected") == str(doc["symbols_corrected"]), what + ": symbols corrected")
    expect(f.get("sectors restored", "0") == str(doc["sectors"]["restored"]), what + ": sectors restored")
    expect(f.get("unrestorable", "").split(" ")[0] == str(c["failed"]), what + ": unrestorable columns")
    if doc["damaged_ranges"]:
        expect(("leaving %d byte" % doc["damaged_bytes"]) in f.get("unrestorable", ""), what + ": damaged bytes")
    expect(sum(b - a + 1 for a, b in doc["damaged_ranges"]) == doc["damaged_bytes"], what + ": damaged_bytes sum")
    # The text lists every range with --force, else the first ten and how many more.
    if all_ranges:
        expect(ranges == doc["damaged_ranges"], what + ": ranges differ from the text's")
    else:
        expect(ranges == doc["damaged_ranges"][:10] and len(ranges) + more == len(doc["damaged_ranges"]),
               "%s: %d listed + %d more vs %d ranges" % (what, len(ranges), more, len(doc["damaged_ranges"])))
    wc, wf = doc["worst_column"], doc["worst_failed_column"]
    if c["failed"] == 0 and wc and wc["damaged_sectors"] > 0:
        m = re.match(r"column (\d+): (\d+) damaged sectors? of (\d+), the code restores (\d+)(?:: (\d+) more)?",
                     f.get("worst column", ""))
        expect(m is not None, "%s: no worst column line: %r" % (what, f.get("worst column")))
        if m:
            expect([int(m.group(i)) for i in range(1, 5)] ==
                   [wc["column"], wc["damaged_sectors"], wc["sectors"], wc["restorable"]],
                   "%s: worst column %r vs %r" % (what, m.group(0), wc))
            if m.group(5) is not None:
                expect(int(m.group(5)) == wc["margin"], what + ": margin")
    else:
        expect("worst column" not in f, what + ": a worst column line without one in the document")
    if wf:
        m = re.match(r"column (\d+): (\d+) damaged sectors?", f.get("worst", ""))
        expect(m is not None and [int(m.group(1)), int(m.group(2))] == [wf["column"], wf["damaged_sectors"]],
               "%s: worst %r vs %r" % (what, f.get("worst"), wf))
    expect((f.get("checksum") == "matches") == doc["checksum_matches"], what + ": checksum")
    expect(("recovery data" in f) == (doc["recovery_damaged"] and doc["verdict"] != "lost"),
           what + ": recovery data line vs recovery_damaged")
    expect(STATUS_OF[doc["verdict"]] == doc["status"] or doc["command"] != "verify",
           "%s: verdict %s with status %d" % (what, doc["verdict"], doc["status"]))


# ---------------------------------------------------------------- damage

def scatter(b, rate, seed, lo=0, hi=None):
    hi = len(b) if hi is None else hi
    rng = random.Random(seed)
    for _ in range(int((hi - lo) * rate)):
        i = rng.randrange(lo, hi)
        b[i] ^= rng.randrange(1, 256)


def burst(b, at, size, seed):
    rng = random.Random(seed)
    for i in range(at, min(at + size, len(b))):
        b[i] = rng.randrange(256)


def zero_sectors(b, share, seed, z=4096):
    order = list(range(len(b) // z))
    random.Random(seed).shuffle(order)
    for s in order[:max(1, int(len(order) * share))]:
        b[s * z:(s + 1) * z] = bytes(z)


L = 1500000 + 321
MID = L // 2
# (name, damage to the data, damage to the recovery data, expected verdict)
TABLE = [
    ("intact", None, None, "intact"),
    ("scattered 0.1 %", lambda d: scatter(d, 1e-3, 1), lambda r: scatter(r, 1e-3, 2), "repairable"),
    ("burst of 5 %", lambda d: burst(d, MID, L // 20, 3), None, "repairable"),
    ("1 % of the sectors zeroed", lambda d: zero_sectors(d, 0.01, 4), None, "repairable"),
    ("last 5 % cut off", lambda d: d.__delitem__(slice(len(d) - L // 20, None)), None, "repairable"),
    ("a byte inserted", lambda d: d.insert(MID, 0x5A), None, "repairable"),
    ("recovery data alone: a burst", None, lambda r: burst(r, len(r) // 2, 8192, 5), "repairable"),
    ("recovery data alone: its end cut off", None, lambda r: r.__delitem__(slice(len(r) - 5000, None)),
     "repairable"),
    ("scattered 8 %", lambda d: scatter(d, 0.08, 6), None, "lost"),
    ("many ranges beyond repair", lambda d: [burst(d, i, 3000, 7 + i) for i in range(0, L, 9000)], None, "lost"),
    ("burst of 20 %", lambda d: burst(d, MID - L // 10, L // 5, 8), None, "lost"),
]


def check_table(tmp):
    original = random.Random(11).randbytes(L)
    data, rvk, box, out = (os.path.join(tmp, n) for n in ("data.bin", "data.bin.rvk", "data.box", "out.bin"))
    write(data, original)
    expect(run("protect", "-q", data).returncode == 0, "protect")
    expect(run("encode", "-q", data, box).returncode == 0, "encode")
    recovery, container = read(rvk), read(box)
    # The leading copy's block, then the original, then (from the sector
    # boundary after it, the zeros before it kept with the lead) R.
    z = 1 << container[17]
    start = max(z, 128)
    base = start + -(-L // z) * z
    lead, gap, parity = container[:start], container[start + L:base], container[base:]
    for name, dmg_data, dmg_rec, verdict in TABLE:
        d, r = bytearray(original), bytearray(recovery)
        if dmg_data:
            dmg_data(d)
        if dmg_rec:
            dmg_rec(r)
        for form in ("beside", "container"):
            what = "%s (%s)" % (name, form)
            if form == "beside":
                write(data, bytes(d))
                write(rvk, bytes(r))
                target = rvk
            else:
                p = bytearray(parity)
                if dmg_rec:
                    dmg_rec(p)
                write(box, lead + bytes(d) + gap + bytes(p))
                target = box
            v = run("verify", "--json", target)
            doc = document(v, what + ": verify")
            if doc is None:
                continue
            expect(doc["verdict"] == verdict, "%s: verdict %s, expected %s" % (what, doc["verdict"], verdict))
            expect(doc["file"] == target, what + ": file")
            expect(doc["protects"] == (data if form == "beside" else None), what + ": protects")
            compare_format2(doc, v.stderr.decode(), what + ": verify", False)
            # The quiet run prints the same document and no text.
            quiet = run("verify", "--json", "-q", target)
            expect(quiet.stderr == b"" and quiet.stdout == v.stdout, what + ": --json -q")
            # What writes lists every range in its text too.
            if form == "beside":
                w = run("repair", "--json", "--force", "--no-backup", rvk)
            else:
                if os.path.exists(out):
                    os.remove(out)
                w = run("decode", "--json", "--force", box, out)
            wdoc = document(w, what + ": " + ("repair" if form == "beside" else "decode"))
            if wdoc is None:
                continue
            compare_format2(wdoc, w.stderr.decode(), what + ": writing", True)
            expect(wdoc["damaged_ranges"] == doc["damaged_ranges"], what + ": verify's and the writer's ranges")
            written = wdoc["written"]
            if form == "beside":
                expect((written["output"] == data) == (dmg_data is not None),
                       what + ": FILE written exactly when it was damaged")
                expect(written["recovery_rewritten"] == (verdict == "repairable" and dmg_rec is not None),
                       what + ": recovery_rewritten")
                expect(written["backup"] is None, what + ": no backup with --no-backup")
            else:
                expect(written["output"] == out, what + ": OUT written")


def check_format1(tmp):
    original = random.Random(12).randbytes(400000)
    src, box = os.path.join(tmp, "f1.bin"), os.path.join(tmp, "f1.box")
    write(src, original)
    enc = run("encode", "--json", "--format", "1", src, box)
    doc = document(enc, "encode --format 1")
    if doc:
        f, _, _ = report_lines(enc.stderr.decode())
        expect(f.get("written") == "%d bytes" % doc["sizes"]["written"] and
               doc["sizes"]["written"] == os.path.getsize(box), "format 1 summary: written")
        expect(doc["code"]["depth"] == 64, "format 1 summary: depth")
    container = read(box)
    for name, damage, verdict in [
        ("intact", lambda b: None, "intact"),
        ("a run of 500 bytes", lambda b: burst(b, 100000, 500, 1), "repairable"),
        ("a third overwritten", lambda b: burst(b, 0, len(b) // 3, 2), "lost"),
    ]:
        b = bytearray(container)
        damage(b)
        write(box, bytes(b))
        v = run("verify", "--json", box)
        doc = document(v, "format 1 " + name)
        if not doc:
            continue
        expect(doc["verdict"] == verdict, "format 1 %s: verdict %s" % (name, doc["verdict"]))
        f, ranges, more = report_lines(v.stderr.decode())
        expect(f.get("codewords read") == str(doc["codewords"]["read"]), "format 1 %s: codewords read" % name)
        expect(f.get("codewords corrected") == str(doc["codewords_corrected"]), "format 1 %s: corrected" % name)
        expect(f.get("symbols corrected") == str(doc["symbols_corrected"]), "format 1 %s: symbols" % name)
        expect(re.match(r"\d+", f.get("uncorrectable", "")).group(0) == str(doc["codewords"]["failed"]),
               "format 1 %s: uncorrectable" % name)
        expect(ranges == doc["damaged_ranges"][:10] and len(ranges) + more == len(doc["damaged_ranges"]),
               "format 1 %s: ranges" % name)


def check_summaries_names_and_errors(tmp):
    # A name of any bytes: valid UTF-8 as it is, the rest as U+FFFD, quotes and controls escaped.
    raw = os.fsencode(tmp) + b"/caf\xc3\xa9 \"q\" \\ \x01\t\xff.bin"
    write(raw, random.Random(13).randbytes(5000))
    p = subprocess.run([RVKEC, "protect", "--json", raw], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    doc = document(p, "protect of an odd name")
    if doc:
        want = os.fsdecode(raw + b".rvk").replace("\udcff", "\ufffd")
        expect(doc["file"] == want, "odd name: %r vs %r" % (doc["file"], want))
        f, _, _ = report_lines(p.stderr.decode("utf-8", "replace"))
        expect(f.get("recovery data", "").startswith("%d bytes" % doc["sizes"]["recovery"]), "protect: recovery size")
        expect(doc["sizes"]["written"] == os.path.getsize(raw + b".rvk"), "protect: written")
        code = dict(doc["code"])
        expect(code.pop("sector_size", None) in (64, 128, 256, 512, 1024, 2048, 4096) and
               code == {"n": 255, "k": 223, "field": 0x11D, "first_root": 2}, "protect: code %r" % doc["code"])
        # The documents of the commands that read it name it the same way: the name's own bytes,
        # not as the text report quotes it for a terminal.
        v = subprocess.run([RVKEC, "verify", "--json", raw + b".rvk"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        vdoc = document(v, "verify of an odd name")
        if vdoc:
            expect(vdoc["file"] == want, "odd name, verify: %r vs %r" % (vdoc["file"], want))
            expect(vdoc["protects"] == want[:-len(".rvk")], "odd name, verify: protects %r" % vdoc["protects"])
    for args, what in [
        (["verify", "--json", os.path.join(tmp, "absent.rvk")], "a missing file"),
        (["decode", "--json", os.path.join(tmp, "absent"), "-"], "decode --json to stdout"),
        (["repair", "--json", "--bogus", "x.rvk"], "an unknown option"),
        (["protect", "--json", raw], "an existing FILE.rvk"),
    ]:
        e = run(*args)
        doc = document(e, what)
        if doc:
            expect(e.returncode == 2 and doc["error"] and doc["command"] == args[0], what + ": %r" % doc)


def main(argv):
    global RVKEC
    if len(argv) != 1:
        print(__doc__)
        return 2
    RVKEC = os.path.abspath(argv[0])
    with tempfile.TemporaryDirectory() as tmp:
        check_table(tmp)
        check_format1(tmp)
        check_summaries_names_and_errors(tmp)
    print("%d failures" % len(failures) if failures else "all cases passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

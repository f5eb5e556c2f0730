#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Independent reader of rvkec's format 2, written from docs/container-format.md alone.

Usage:
  reader.py CONTAINER                 a container written by `rvkec encode`
  reader.py SET.rvk --set BASE        a set's recovery data (`rvkec protect -o`), its files under BASE
  reader.py FILE.rvk ORIGINAL         recovery data alone written by `rvkec protect`
  reader.py --repair OUT CONTAINER [ORIGINAL]
                                              restore the original to OUT (erasures only)
Options:
  --default-z      also require Z to be the one `rvkec` picks without --sector-size
                   (the smallest |R|, the larger Z on a tie)
  --quiet          print only the verdict

It rebuilds every byte the document defines (header copies with their CRC-32C and guard
parity, the sector table copies in their block layout, every parity slice, the original's
place) from the header's fields and the original, and compares the file with it byte for
byte. Exit status 0 when every byte is accounted for, 1 on the first byte that is not
(naming its offset and what was expected), 2 on a usage error. Standard library only.
"""

import os
import sys

MAGIC = bytes([0x89, 0x52, 0x56, 0x4B, 0x45, 0x43, 0x0D, 0x0A])
GUARD_POLY = 0x11D


class Mismatch(Exception):
    pass


# ---------------------------------------------------------------- checksums

def _crc_table(poly, width):
    table = []
    for b in range(256):
        c = b
        for _ in range(8):
            c = (c >> 1) ^ poly if c & 1 else c >> 1
        table.append(c)
    return table


_CRC32C = _crc_table(0x82F63B78, 32)
_CRC64 = _crc_table(0xC96C5795D7870F42, 64)
_M64 = (1 << 64) - 1


def crc32c(data):
    c = 0xFFFFFFFF
    t = _CRC32C
    for b in data:
        c = t[(c ^ b) & 0xFF] ^ (c >> 8)
    return c ^ 0xFFFFFFFF


def crc64(data):
    c = _M64
    t = _CRC64
    for b in data:
        c = t[(c ^ b) & 0xFF] ^ (c >> 8)
    return c ^ _M64


assert crc32c(b"123456789") == 0xE3069283
assert crc64(b"123456789") == 0x995DC9BBDF1939FA


# ---------------------------------------------------------------- GF(2^8) and RS

class Field:
    _cache = {}

    @classmethod
    def get(cls, poly):
        """The field of `poly`, built once per process."""
        if poly not in cls._cache:
            cls._cache[poly] = cls(poly)
        return cls._cache[poly]

    def __init__(self, poly):
        if poly >> 8 != 1:
            raise ValueError("field polynomial 0x%X is not of degree 8" % poly)
        self.poly = poly
        # multiplication table by shift-and-add, no logarithms needed
        self.mul = [bytes(self._mul(a, b) for b in range(256)) for a in range(256)]
        self.alpha = None
        for cand in range(2, 256):
            if self._order(cand) == 255:
                self.alpha = cand
                break
        if self.alpha is None:
            raise ValueError("GF(2)[x]/0x%X has no element of order 255" % poly)

    def _mul(self, a, b):
        r = 0
        while b:
            if b & 1:
                r ^= a
            b >>= 1
            a <<= 1
            if a & 0x100:
                a ^= self.poly
        return r

    def _order(self, a):
        x, k = a, 1
        while x != 1:
            x = self._mul(x, a)
            k += 1
            if k > 255 or x == 0:
                return 0
        return k

    def power(self, a, e):
        r = 1
        for _ in range(e):
            r = self.mul[r][a]
        return r


class RSCode:
    """RS(n, k): generator (x + r)(x + r.a) ... (x + r.a^(n-k-1)), byte j = coefficient of x^(n-1-j)."""

    def __init__(self, field, n, k, first_root):
        self.f, self.n, self.k, self.r = field, n, k, first_root
        m = field.mul
        gen = [1]  # highest power first
        root = first_root
        for _ in range(n - k):
            # multiply gen by (x + root)
            new = gen + [0]
            for i in range(len(gen)):
                new[i + 1] ^= m[gen[i]][root]
            gen = new
            root = m[root][field.alpha]
        self.gen = gen  # length n-k+1, gen[0] == 1
        self._matrix = None

    def parity(self, msg):
        """n-k parity bytes of x^(n-k).m(x) mod g(x), highest power first."""
        nk = self.n - self.k
        m = self.f.mul
        g = self.gen
        reg = [0] * nk
        for b in msg:
            fb = b ^ reg[0]
            reg = reg[1:] + [0]
            if fb:
                row = m[fb]
                for i in range(nk):
                    reg[i] ^= row[g[i + 1]]
        return bytes(reg)

    def matrix(self):
        """M[i][j]: parity byte j of the message with a 1 at message byte i (k message bytes)."""
        if self._matrix is None:
            self._matrix = [self.parity(bytes(i) + b"\x01" + bytes(self.k - 1 - i))
                            for i in range(self.k)]
        return self._matrix


def xor_bytes(a, b):
    return (int.from_bytes(a, "little") ^ int.from_bytes(b, "little")).to_bytes(len(a), "little")


# ---------------------------------------------------------------- layout

def table_copy_size(entry_bytes):
    b, rm = divmod(entry_bytes, 3568)
    return 4080 * b + (16 * (-(-rm // 16) + 32) if rm else 0)


def layout(n, k, z, length):
    if length == 0:
        s = 0
    else:
        per_slice = -(-length // k)
        s = -(-per_slice // z) * z
    g = s // z
    d = -(-length // z)
    p = (n - k) * g
    nn = d + p
    t = table_copy_size(8 * nn)
    r_size = 768 + 2 * t + p * z
    return dict(S=s, G=g, D=d, P=p, N=nn, T=t, R=r_size)


class Layout3:
    """Version 3's recovery data: the metadata (entry bytes, then a set's file table) in table
    sectors of Z - 8 bytes and their CRC-64, coded across in groups of RS(2m + 2, m), placed
    among the parity sectors, with the header's copies in blocks of whole sectors."""

    def __init__(self, n, k, z, length, file_table_bytes=0):
        base = layout(n, k, z, length)
        self.__dict__.update(base)
        self.z = z
        self.L = length
        self.M = 8 * base["N"] + file_table_bytes
        self.B = z - 8
        carrying = -(-self.M // self.B)
        self.groups = -(-carrying // 126)
        self.m = -(-carrying // self.groups) if self.groups else 0
        self.Ts = self.groups * (2 * self.m + 2)
        self.U = self.P + self.Ts
        self.split1 = self.U // 3
        self.split2 = self.U - self.U // 3
        self.head = max(z, 256)
        self.mid = max(z, 128)
        self.R = self.slot(self.U) + 256
        self.start = max(z, 128)               # the original, in a container
        self.base = self.start + self.D * z    # R, in a container

    def slot(self, u):
        return self.head + u * self.z + (self.mid if u >= self.split1 else 0) + \
            (self.mid if u >= self.split2 else 0)

    def table_sector(self, e):
        return self.slot(e + (2 * e + 1) * self.P // (2 * self.Ts))

    def parity_sector(self, p):
        odd = (2 * self.Ts * (p + 1) - 1) // self.P
        return self.slot(p + min(self.Ts, (odd + 1) // 2))

    def copy_places(self):
        return [0, 128, self.head + self.split1 * self.z, self.head + self.split2 * self.z + self.mid,
                self.R - 256, self.R - 128]


def copy_places(t, p, z):
    return [0, 128, 256 + t, 384 + t + p * z, 512 + t + p * z + t, 640 + 2 * t + p * z]


def protect_blocks(code, data, depth=16):
    """Format 1's block layout of `data` (no header copies): full blocks, then a shortened one."""
    k, n = code.k, code.n
    per_block = depth * k
    out = bytearray()
    pos = 0
    while pos < len(data):
        payload = data[pos:pos + per_block]
        pos += per_block
        kb = k if len(payload) == per_block else -(-len(payload) // depth)
        nb = kb + (n - k)
        block = bytearray(depth * nb)
        for c in range(depth):
            msg = payload[c * kb:c * kb + kb]
            msg = msg + bytes(kb - len(msg))
            row = msg + code.parity(msg)
            for j in range(nb):
                block[j * depth + c] = row[j]
        out += block
    return bytes(out)


def parity_slices_of(code, field, original, n, k, s, length):
    """The n - k parity slices: parity slice j = sum over data slices i of M[i][j] * slice i."""
    padded = original + bytes(k * s - length)
    parity_slices = [bytes(s)] * (n - k)
    if s:
        mat = code.matrix()
        acc = [0] * (n - k)
        mul = field.mul
        for i in range(k):
            sl = padded[i * s:(i + 1) * s]
            if not any(sl):
                continue  # zero slice contributes nothing
            row = mat[i]
            for j in range(n - k):
                c = row[j]
                if c:
                    acc[j] ^= int.from_bytes(sl.translate(mul[c]), "little")
        parity_slices = [a.to_bytes(s, "little") for a in acc]
        # Spot-check the matrix route against the codeword definition on a few codewords.
        for c in sorted({0, s // 2, s - 1}):
            msg = bytes(padded[i * s + c] for i in range(k))
            want = code.parity(msg)
            got = bytes(parity_slices[j][c] for j in range(n - k))
            assert want == got, "internal: parity of codeword %d" % c
    return parity_slices


# ---------------------------------------------------------------- the reader

HEADER_FIELDS = [
    (0, 8, "magic"), (8, 2, "format version"), (10, 2, "record size"), (12, 1, "n"),
    (13, 1, "k"), (14, 2, "field polynomial"), (16, 1, "first root"), (17, 1, "log2 Z"),
    (18, 1, "form"), (19, 1, "copy index"), (20, 1, "kind (version 3)"), (21, 3, "reserved"),
    (24, 8, "length L"), (32, 8, "CRC-64 of the original"), (40, 8, "CRC-64 of the table entries"),
    (48, 8, "file table size F (version 3)"), (56, 8, "CRC-64 of the file table (version 3)"),
    (64, 28, "reserved"), (92, 4, "CRC-32C"), (96, 32, "guard parity"),
]


def field_at(off):
    for o, size, name in HEADER_FIELDS:
        if o <= off < o + size:
            return "%s (header byte %d)" % (name, off)
    return "header byte %d" % off


class Reader:
    def __init__(self, data, original=None, quiet=False, base=None):
        self.data = data
        self.original = original
        self.base = base
        self.quiet = quiet
        self.guard = RSCode(Field.get(GUARD_POLY), 255, 223, 2)

    def say(self, msg):
        if not self.quiet:
            print(msg)

    def fail(self, off, what):
        raise Mismatch("offset %d: %s" % (off, what))

    def compare(self, off, expected, what, describe=None):
        actual = self.data[off:off + len(expected)]
        if actual == expected:
            return
        for i in range(len(expected)):
            if i >= len(actual):
                self.fail(off + i, "%s: file ends, expected %d more bytes" % (what, len(expected) - i))
            if actual[i] != expected[i]:
                where = describe(i) if describe else "byte %d" % i
                self.fail(off + i, "%s, %s: expected 0x%02X, found 0x%02X"
                          % (what, where, expected[i], actual[i]))

    def header_record(self, h, index):
        rec = bytearray(128)
        rec[0:8] = MAGIC
        rec[8:10] = h["version"].to_bytes(2, "little")
        rec[10:12] = (128).to_bytes(2, "little")
        rec[12] = h["n"]
        rec[13] = h["k"]
        rec[14:16] = h["poly"].to_bytes(2, "little")
        rec[16] = h["r"]
        rec[17] = h["logz"]
        rec[18] = h["form"]
        rec[19] = index
        rec[24:32] = h["L"].to_bytes(8, "little")
        rec[32:40] = h["crc_orig"].to_bytes(8, "little")
        rec[40:48] = h["crc_table"].to_bytes(8, "little")
        if h["version"] >= 3:
            rec[20] = h["kind"]
            rec[48:56] = h["F"].to_bytes(8, "little")
            rec[56:64] = h["crc_files"].to_bytes(8, "little")
        rec[92:96] = crc32c(rec[0:92]).to_bytes(4, "little")
        rec[96:128] = self.guard.parity(bytes(rec[0:96]))
        return bytes(rec)

    def parse_header(self, off, want_index):
        rec = self.data[off:off + 128]
        if len(rec) < 128:
            self.fail(off, "header record: only %d bytes" % len(rec))
        self.compare(off, MAGIC, "header magic")
        version = int.from_bytes(rec[8:10], "little")
        if version not in (2, 3):
            self.fail(off + 8, "format version %d, expected 2 or 3" % version)
        if int.from_bytes(rec[10:12], "little") != 128:
            self.fail(off + 10, "record size %d, expected 128" % int.from_bytes(rec[10:12], "little"))
        n, k = rec[12], rec[13]
        if not 3 <= n <= 255:
            self.fail(off + 12, "n = %d outside 3 ... 255" % n)
        if not 1 <= k <= n - 2:
            self.fail(off + 13, "k = %d outside 1 ... n - 2" % k)
        poly = int.from_bytes(rec[14:16], "little")
        if poly >> 8 != 1:
            self.fail(off + 14, "field polynomial 0x%X not of degree 8" % poly)
        r = rec[16]
        if r == 0:
            self.fail(off + 16, "first root 0")
        logz = rec[17]
        if not 6 <= logz <= 12:
            self.fail(off + 17, "log2 Z = %d outside 6 ... 12" % logz)
        form = rec[18]
        if form not in (0, 1):
            self.fail(off + 18, "form %d, expected 0 or 1" % form)
        if rec[19] != want_index:
            self.fail(off + 19, "copy index %d, expected %d" % (rec[19], want_index))
        kind, file_table, crc_files = 0, 0, 0
        if version >= 3:
            kind = rec[20]
            file_table = int.from_bytes(rec[48:56], "little")
            crc_files = int.from_bytes(rec[56:64], "little")
            if kind not in (0, 1) or (kind == 1 and form != 0) or (kind == 0 and (file_table or crc_files)) \
                    or file_table > 1 << 32:
                self.fail(off + 20, "kind %d with form %d and F = %d out of range" % (kind, form, file_table))
            if any(rec[21:24]):
                self.fail(off + 21, "reserved bytes 21 ... 23 not 0")
        elif any(rec[20:24]):
            self.fail(off + 20, "reserved bytes 20 ... 23 not 0")
        length = int.from_bytes(rec[24:32], "little")
        if not (length < 1 << 60 and length // k + 1 <= (1 << 60) // n):
            self.fail(off + 24, "length L = %d out of range" % length)
        reserved = 64 if version >= 3 else 48
        if any(rec[reserved:92]):
            self.fail(off + reserved, "reserved bytes %d ... 91 not 0" % reserved)
        if int.from_bytes(rec[92:96], "little") != crc32c(rec[0:92]):
            self.fail(off + 92, "CRC-32C of bytes 0 ... 91: expected 0x%08X" % crc32c(rec[0:92]))
        par = self.guard.parity(rec[0:96])
        self.compare(off + 96, par, "header guard parity RS(128, 96)")
        return dict(n=n, k=k, poly=poly, r=r, logz=logz, form=form, L=length, version=version,
                    kind=kind, F=file_table, crc_files=crc_files,
                    crc_orig=int.from_bytes(rec[32:40], "little"),
                    crc_table=int.from_bytes(rec[40:48], "little"))

    def file_table3(self, h, lay, r0):
        """A set's file table, from the metadata sectors of version 3's table sectors (each as
        written, its CRC-64 matching), checked against the header's CRC-64."""
        metadata = bytearray()
        for t in range(lay.groups * lay.m):
            off = r0 + lay.table_sector(t)
            row = self.data[off:off + lay.B]
            if len(row) != lay.B or crc64(row).to_bytes(8, "little") != self.data[off + lay.B:off + lay.z]:
                self.fail(off, "table sector %d: its CRC-64 does not match" % t)
            metadata += row
        ft = bytes(metadata[8 * lay.N:8 * lay.N + h["F"]])
        if crc64(ft) != h["crc_files"]:
            self.fail(len(self.data) - 128 + 56, "CRC-64 of the file table: header 0x%016X, computed 0x%016X"
                      % (h["crc_files"], crc64(ft)))
        return ft

    def set_original(self, h, ft, z):
        """The set's data from its file table and its files under the base folder."""
        where = "file table"
        if len(ft) < 8:
            self.fail(0, "%s of %d bytes" % (where, len(ft)))
        count = int.from_bytes(ft[0:4], "little")
        if any(ft[4:8]) or count > (len(ft) - 8) // 32:
            self.fail(0, "%s: count %d or reserved bytes out of range" % (where, count))

        def rank(name):
            return [0 if b == 0x2F else b + 1 for b in name]

        pos, at, previous, entries = 8, 0, None, []
        for i in range(count):
            e = ft[pos:pos + 32]
            if len(e) < 32:
                self.fail(pos, "%s: entry %d cut short" % (where, i))
            typ, flags, b = e[0], e[1], int.from_bytes(e[2:4], "little")
            mode = int.from_bytes(e[4:8], "little")
            size = int.from_bytes(e[8:16], "little")
            crc = int.from_bytes(e[24:32], "little")
            name = ft[pos + 32:pos + 32 + b]
            if len(name) != b or not 1 <= b <= 4095:
                self.fail(pos, "%s: entry %d's name of %d bytes" % (where, i, b))
            components = name.split(b"/")
            if (typ not in (0, 1) or flags or mode > 0o7777 or name.startswith(b"/") or b"\0" in name
                    or any(c in (b"", b".", b"..") or len(c) > 255 for c in components)
                    or (typ == 1 and (size or crc))):
                self.fail(pos, "%s: entry %d (%r) out of range" % (where, i, name))
            if previous is not None and not rank(previous) < rank(name):
                self.fail(pos, "%s: entry %d (%r) not after %r" % (where, i, name, previous))
            previous = name
            entries.append((typ, name, size, crc, at))
            if typ == 0:
                at += -(-size // z) * z
            pos += 32 + b
        if pos != len(ft):
            self.fail(pos, "%s: %d bytes after its last entry" % (where, len(ft) - pos))
        if at != h["L"]:
            self.fail(0, "%s: the files take %d bytes, L = %d" % (where, at, h["L"]))
        original = bytearray(h["L"])
        for typ, name, size, crc, off in entries:
            path = os.path.join(self.base, os.fsdecode(name))
            if typ == 1:
                if not os.path.isdir(path):
                    self.fail(0, "%s: folder %r is not there" % (where, name))
                continue
            with open(path, "rb") as fh:
                content = fh.read()
            if len(content) != size or crc64(content) != crc:
                self.fail(0, "%s: file %r is not the file protected" % (where, name))
            original[off:off + size] = content
        self.say("file table: %d entries, %d bytes, CRC-64 0x%016X: matches" % (count, len(ft), h["crc_files"]))
        return bytes(original)

    def run3(self, h, require_default_z):
        """Version 3: rebuilds all of R (header copies in their blocks, table sectors, parity
        sectors, the zeros between) and, for a container, the leading block and the original
        with the zeros after it, and compares every byte."""
        data = self.data
        size = len(data)
        n, k, z, length = h["n"], h["k"], 1 << h["logz"], h["L"]
        lay = Layout3(n, k, z, length, h["F"])
        self.say("header: version 3, RS(%d, %d), field 0x%X, first root %d, Z = %d, form %d, L = %d"
                 % (n, k, h["poly"], h["r"], z, h["form"], length))
        self.say("layout: S = %d, G = %d, D = %d, P = %d, N = %d, M = %d, %d table sectors "
                 "(%d groups of RS(%d, %d)), |R| = %d"
                 % (lay.S, lay.G, lay.D, lay.P, lay.N, lay.M, lay.Ts, lay.groups, 2 * lay.m + 2, lay.m, lay.R))
        if h["form"] == 1:
            if self.original is not None:
                self.fail(size - 128 + 18, "form 1 (container) but an original was given")
            r0 = lay.base
            if size != lay.base + lay.R:
                self.fail(min(size, lay.base + lay.R), "container of %d bytes, the header implies "
                          "max(Z, 128) + D.Z + |R| = %d" % (size, lay.base + lay.R))
            original = data[lay.start:lay.start + length]
            ft = b""
        else:
            ft = b""
            if h["kind"] == 1:
                if self.base is None:
                    self.fail(size - 128 + 20, "a set: give its base folder (--set BASE)")
                ft = self.file_table3(h, lay, 0)
                original = self.set_original(h, ft, z)
            elif self.original is None:
                self.fail(size - 128 + 18, "form 0 (recovery data alone): give the original too")
            else:
                original = self.original
            if len(original) != length:
                self.fail(size - 128 + 24, "L = %d but the original has %d bytes" % (length, len(original)))
            r0 = 0
            if size != lay.R:
                self.fail(min(size, lay.R), "recovery data of %d bytes, the header implies |R| = %d"
                          % (size, lay.R))
        crc_orig = crc64(original)
        if h["crc_orig"] != crc_orig:
            self.fail(size - 128 + 32, "CRC-64 of the original: header 0x%016X, computed 0x%016X"
                      % (h["crc_orig"], crc_orig))
        try:
            field = Field.get(h["poly"])
        except ValueError as e:
            self.fail(size - 128 + 14, str(e))
        code = RSCode(field, n, k, h["r"])
        s, g, d, p = lay.S, lay.G, lay.D, lay.P
        entries = bytearray()
        for i in range(d):
            entries += crc64(original[i * z:min(length, i * z + z)]).to_bytes(8, "little")
        parity_slices = parity_slices_of(code, field, original, n, k, s, length)
        rbytes = bytearray(lay.R)
        what = {}  # offset in R of each piece -> its name, for the messages

        def put(off, b, name):
            rbytes[off:off + len(b)] = b
            what[off] = (len(b), name)

        for pi in range(p):
            j, col = divmod(pi, g)
            sector = parity_slices[j][col * z:col * z + z]
            entries += crc64(sector).to_bytes(8, "little")
            put(lay.parity_sector(pi), sector, "parity sector %d (parity slice %d, column %d)" % (pi, j, col))
        entries = bytes(entries)
        crc_table = crc64(entries)
        if h["crc_table"] != crc_table:
            self.fail(size - 128 + 40, "CRC-64 of the table entries: header 0x%016X, computed 0x%016X"
                      % (h["crc_table"], crc_table))
        # The table sectors: metadata sector t = j.groups + group for positions j < m.
        metadata = entries + ft
        if lay.groups:
            gcode = RSCode(Field.get(GUARD_POLY), 2 * lay.m + 2, lay.m, 2)
            mat = gcode.matrix()
            mul = gcode.f.mul
            B = lay.B
            for grp in range(lay.groups):
                rows = []
                for j in range(lay.m):
                    t = j * lay.groups + grp
                    rows.append(bytes(metadata[t * B:t * B + B]).ljust(B, b"\0"))
                acc = [0] * (lay.m + 2)
                for j in range(lay.m):
                    for x in range(lay.m + 2):
                        c = mat[j][x]
                        if c and any(rows[j]):
                            acc[x] ^= int.from_bytes(rows[j].translate(mul[c]), "little")
                rows += [a.to_bytes(B, "little") for a in acc]
                for j, row in enumerate(rows):
                    e = j * lay.groups + grp
                    put(lay.table_sector(e), row + crc64(row).to_bytes(8, "little"),
                        "table sector %d (group %d, position %d)" % (e, grp, j))
        for idx, place in enumerate(lay.copy_places()):
            self.parse_header(r0 + place, idx)
            put(place, self.header_record(h, idx), "header copy %d" % idx)

        def where(i):
            for off in sorted(what):
                if off <= i < off + what[off][0]:
                    return "%s, byte %d" % (what[off][1], i - off)
            return "zeros between the pieces"

        self.compare(r0, bytes(rbytes), "R at %d" % r0, where)
        if h["form"] == 1:
            self.parse_header(0, 6)
            lead = self.header_record(h, 6) + bytes(lay.start - 128)
            self.compare(0, lead, "the leading copy's block at 0", field_at)
            self.compare(lay.start, original + bytes(lay.base - lay.start - length),
                         "the original at %d and the zeros after it" % lay.start)
        self.say("version 3: %d table sectors, %d parity sectors, 6 header copies%s: every byte matches"
                 % (lay.Ts, p, " and the leading one" if h["form"] == 1 else ""))
        if require_default_z and h["kind"] != 1:
            best = None
            for lz in range(12, 5, -1):
                rs = Layout3(n, k, 1 << lz, length).R
                if best is None or rs < best[1]:
                    best = (lz, rs)
            if best[0] != h["logz"]:
                self.fail(size - 128 + 17, "Z = %d, but the smallest |R| (%d) comes with Z = %d"
                          % (z, best[1], 1 << best[0]))
        self.say("total length %d: every byte accounted for" % size)

    def run(self, require_default_z=False):
        data = self.data
        size = len(data)
        if size < 768:
            self.fail(size, "file of %d bytes is shorter than the smallest recovery data (768)" % size)
        # The last copy (copy 5) gives the header; every other byte is then checked against it.
        h = self.parse_header(size - 128, 5)
        if h["version"] == 3:
            return self.run3(h, require_default_z)
        n, k, z, length = h["n"], h["k"], 1 << h["logz"], h["L"]
        lay = layout(n, k, z, length)
        self.say("header: RS(%d, %d), field 0x%X, first root %d, Z = %d, form %d, L = %d"
                 % (n, k, h["poly"], h["r"], z, h["form"], length))
        self.say("layout: S = %(S)d, G = %(G)d, D = %(D)d, P = %(P)d, N = %(N)d, T = %(T)d, |R| = %(R)d" % lay)

        if h["form"] == 1:
            if self.original is not None:
                self.fail(size - 128 + 18, "form 1 (container) but an original was given")
            r0 = 128 + length
            total = 128 + length + lay["R"]
            if size != total:
                self.fail(min(size, total), "container of %d bytes, the header implies 128 + L + |R| = %d"
                          % (size, total))
            original = data[128:128 + length]
        else:
            if self.original is None:
                self.fail(size - 128 + 18, "form 0 (recovery data alone): give the original too")
            original = self.original
            if len(original) != length:
                self.fail(size - 128 + 24, "L = %d but the original has %d bytes" % (length, len(original)))
            r0 = 0
            if size != lay["R"]:
                self.fail(min(size, lay["R"]), "recovery data of %d bytes, the header implies |R| = %d"
                          % (size, lay["R"]))
        self.say("R at %d" % r0)

        crc_orig = crc64(original)
        if h["crc_orig"] != crc_orig:
            self.fail(size - 128 + 32, "CRC-64 of the original: header 0x%016X, computed 0x%016X"
                      % (h["crc_orig"], crc_orig))
        self.say("CRC-64 of the original 0x%016X: matches" % crc_orig)

        # Field and code of the file.
        try:
            field = Field.get(h["poly"])
        except ValueError as e:
            self.fail(size - 128 + 14, str(e))
        code = RSCode(field, n, k, h["r"])
        if field.alpha != 2:
            self.say("field 0x%X is not primitive: alpha = %d" % (h["poly"], field.alpha))

        # Data sectors and their CRC-64s.
        s, g, d, p = lay["S"], lay["G"], lay["D"], lay["P"]
        entries = bytearray()
        for i in range(d):
            entries += crc64(original[i * z:min(length, i * z + z)]).to_bytes(8, "little")

        parity_slices = parity_slices_of(code, field, original, n, k, s, length)
        parity_area = bytearray()
        for pi in range(p):
            j, col = divmod(pi, g)
            sector = parity_slices[j][col * z:col * z + z]
            parity_area += sector
            entries += crc64(sector).to_bytes(8, "little")
        entries = bytes(entries)
        assert len(entries) == 8 * lay["N"]

        crc_table = crc64(entries)
        if h["crc_table"] != crc_table:
            self.fail(size - 128 + 40, "CRC-64 of the table entries: header 0x%016X, computed 0x%016X"
                      % (h["crc_table"], crc_table))
        self.say("table: %d entries (%d data, %d parity), CRC-64 0x%016X: matches"
                 % (lay["N"], d, p, crc_table))

        # Every header copy, rebuilt.
        t = lay["T"]
        places = copy_places(t, p, z)
        for idx, place in enumerate(places):
            rec = self.header_record(h, idx)
            self.parse_header(r0 + place, idx)
            self.compare(r0 + place, rec, "header copy %d at R + %d" % (idx, place), field_at)
        if h["form"] == 1:
            self.parse_header(0, 6)
            self.compare(0, self.header_record(h, 6), "leading header copy 6 at 0", field_at)
            self.compare(128, original, "the original at 128")
        self.say("header copies: %s at R + %s%s: all equal but for their copy index"
                 % (", ".join(str(i) for i in range(6)), ", ".join(str(x) for x in places),
                    " and copy 6 at 0" if h["form"] == 1 else ""))

        # Table copies.
        table = protect_blocks(self.guard, entries)
        assert len(table) == t, (len(table), t)

        def table_where(i):
            blk, off = divmod(i, 4080)
            if blk * 3568 + 3568 <= len(entries):
                nb = 255
            else:
                nb = -(-(len(entries) - blk * 3568) // 16) + 32
                kb = nb - 32
            j, c = divmod(off, 16)
            if nb != 255:
                kind = "entry byte" if j < kb and c * kb + j < len(entries) - blk * 3568 else \
                    ("padding" if j < kb else "parity")
            else:
                kind = "entry byte" if j < 223 else "parity"
            return "block %d, row %d, byte %d (%s)" % (blk, c, j, kind)

        self.compare(r0 + 256, table, "sector table copy A at R + 256", table_where)
        self.compare(r0 + 512 + t + p * z, table, "sector table copy B at R + %d" % (512 + t + p * z),
                     table_where)
        self.say("table copies A and B: %d bytes each, guard-coded blocks of depth 16: match" % t)

        # Parity sectors.
        base = r0 + 384 + t

        def parity_where(i):
            pi, c = divmod(i, z)
            j, col = divmod(pi, g)
            return "parity sector %d (parity slice %d, column %d), codeword %d" % (pi, j, col, col * z + c)

        self.compare(base, bytes(parity_area), "parity sectors at R + %d" % (384 + t), parity_where)
        self.say("parity: %d sectors of %d bytes, %d codewords re-encoded: match" % (p, z, s))

        if require_default_z:
            best = None
            for lz in range(12, 5, -1):
                rs = layout(n, k, 1 << lz, length)["R"]
                if best is None or rs < best[1]:
                    best = (lz, rs)
            if best[0] != h["logz"]:
                self.fail(size - 128 + 17, "Z = %d, but the smallest |R| (%d) comes with Z = %d"
                          % (z, best[1], 1 << best[0]))
            self.say("Z = %d gives the smallest |R|" % z)
        self.say("total length %d: every byte accounted for" % size)


# ---------------------------------------------------------------- repairing

def record_fields(rec, guard):
    """The header of a valid record (document: decodes, CRC-32C, magic, version 2, fields in
    range), or None. This reader accepts only records that need no correction."""
    if len(rec) != 128 or rec[0:8] != MAGIC:
        return None
    if guard.parity(rec[0:96]) != rec[96:128]:
        return None
    if int.from_bytes(rec[92:96], "little") != crc32c(rec[0:92]):
        return None
    version = int.from_bytes(rec[8:10], "little")
    if version not in (2, 3) or int.from_bytes(rec[10:12], "little") != 128:
        return None
    if version == 3 and (rec[20] != 0 or any(rec[48:64])):
        return None  # a set (kind 1, with a file table): not read here
    n, k, poly, r, logz, form, index = rec[12], rec[13], int.from_bytes(rec[14:16], "little"), \
        rec[16], rec[17], rec[18], rec[19]
    length = int.from_bytes(rec[24:32], "little")
    if not (3 <= n <= 255 and 1 <= k <= n - 2 and poly >> 8 == 1 and r != 0 and 6 <= logz <= 12
            and form in (0, 1) and (index <= 5 or (index == 6 and form == 1))
            and length < 1 << 60 and length // k + 1 <= (1 << 60) // n):
        return None
    return dict(n=n, k=k, poly=poly, r=r, logz=logz, form=form, index=index, L=length, version=version,
                crc_orig=int.from_bytes(rec[32:40], "little"),
                crc_table=int.from_bytes(rec[40:48], "little"))


def unprotect_blocks(code, stored, entry_bytes, depth=16):
    """The entry bytes of one table copy, block by block: a list of (payload or None), None where
    a block's rows are not all codewords (this reader corrects no table byte; it takes the block
    from the other copy)."""
    k, n = code.k, code.n
    out = []
    pos = 0  # in the entry bytes
    off = 0  # in the stored copy
    while pos < entry_bytes:
        plen = min(depth * k, entry_bytes - pos)
        kb = k if plen == depth * k else -(-plen // depth)
        nb = kb + (n - k)
        block = stored[off:off + depth * nb]
        payload = None
        if len(block) == depth * nb:
            rows = [bytes(block[c::depth]) for c in range(depth)]
            if all(code.parity(row[:kb]) == row[kb:] for row in rows):
                payload = b"".join(row[:kb] for row in rows)
                if any(payload[plen:]):
                    payload = None  # padding bytes must be zeros
                else:
                    payload = payload[:plen]
        out.append(payload)
        pos += plen
        off += depth * nb
    return out


class Erasures:
    """Erasure decoding of RS(n, k) from the code's definition: every codeword c(x) is a multiple
    of g(x), so c(r.a^i) = 0 for i = 0 ... n-k-1, with byte j the coefficient of x^(n-1-j). With
    the bytes at the erased positions E unknown (|E| <= n - k), the first |E| of these equations
    form a system whose matrix A[i][e] = (r.a^i)^(n-1-e) = r^(n-1-e) . (a^(n-1-e))^i is a
    scaled Vandermonde matrix (a has order 255 and n - 1 - e < 255), so it has one solution.
    Every codeword of a column has the same erasures: the equations are solved once and applied
    to whole sectors (byte c of each sector belongs to codeword c)."""

    def __init__(self, code):
        self.code = code
        f = code.f
        self.exp = [1] * 255
        for i in range(1, 255):
            self.exp[i] = f.mul[self.exp[i - 1]][f.alpha]
        self.log = {v: i for i, v in enumerate(self.exp)}

    def pow(self, a, e):
        return self.exp[(self.log[a] * e) % 255] if a else (1 if e == 0 else 0)

    def inv(self, a):
        return self.exp[(-self.log[a]) % 255]

    def solve(self, sectors, erased, z):
        """sectors: n byte strings of z bytes (anything at the erased positions); returns the
        erased positions' sectors."""
        code, mul = self.code, self.code.f.mul
        n, m = code.n, len(erased)
        betas = [mul[code.r][self.pow(code.f.alpha, i)] for i in range(m)]
        known = [j for j in range(n) if j not in erased]
        # Right-hand sides: s_i = sum over known j of c_j . beta_i^(n-1-j), for all z codewords.
        rhs = []
        for b in betas:
            acc = 0
            for j in known:
                coef = self.pow(b, n - 1 - j)
                if coef and any(sectors[j]):
                    acc ^= int.from_bytes(sectors[j].translate(mul[coef]), "little")
            rhs.append(acc)
        a = [[self.pow(b, n - 1 - e) for e in erased] for b in betas]
        # Gauss-Jordan on A | I, for A's inverse.
        inv = [[1 if i == j else 0 for j in range(m)] for i in range(m)]
        for col in range(m):
            piv = next(r for r in range(col, m) if a[r][col])
            a[col], a[piv] = a[piv], a[col]
            inv[col], inv[piv] = inv[piv], inv[col]
            s = self.inv(a[col][col])
            a[col] = [mul[s][x] for x in a[col]]
            inv[col] = [mul[s][x] for x in inv[col]]
            for r in range(m):
                if r != col and a[r][col]:
                    f = a[r][col]
                    a[r] = [x ^ mul[f][y] for x, y in zip(a[r], a[col])]
                    inv[r] = [x ^ mul[f][y] for x, y in zip(inv[r], inv[col])]
        out = []
        for e in range(m):
            acc = 0
            for i in range(m):
                c = inv[e][i]
                if c and rhs[i]:
                    acc ^= int.from_bytes(rhs[i].to_bytes(z, "little").translate(mul[c]), "little")
            out.append(acc.to_bytes(z, "little"))
        return out


def repair(data, original=None):
    """Reads a container (or recovery data `data` beside `original`) as the document's reading
    steps describe, in a reduced form: the header from the first valid record of the slots at
    the file's end and start, the table from the blocks of either copy that need no correction,
    sectors at their places only (no search for displaced ones), and columns decoded with their
    damaged and missing sectors as erasures. Returns (the original's L bytes, report): the report
    names the header slot used, the damaged, missing and restored sectors, and whether the
    output is intact (every data sector matches its CRC-64 and the output the header's)."""
    guard = RSCode(Field.get(GUARD_POLY), 255, 223, 2)
    size = len(data)
    h = r0 = None
    for slot in (size - 128, size - 256, 0, 128):
        if slot < 0:
            continue
        cand = record_fields(data[slot:slot + 128], guard)
        if cand is None:
            continue
        lay = layout(cand["n"], cand["k"], 1 << cand["logz"], cand["L"])
        if cand["version"] == 3:
            lay3 = Layout3(cand["n"], cand["k"], 1 << cand["logz"], cand["L"])
            r0 = slot + lay3.base if cand["index"] == 6 else slot - lay3.copy_places()[cand["index"]]
        elif cand["index"] == 6:
            r0 = slot + 128 + cand["L"]
        else:
            r0 = slot - copy_places(lay["T"], lay["P"], 1 << cand["logz"])[cand["index"]]
        h = cand
        break
    if h is None:
        raise Mismatch("no valid header record in the slots at the file's ends")
    if (h["form"] == 1) != (original is None):
        raise Mismatch("form %d does not fit the files given" % h["form"])
    n, k, z, length = h["n"], h["k"], 1 << h["logz"], h["L"]
    lay = layout(n, k, z, length)
    g, d, p, t = lay["G"], lay["D"], lay["P"], lay["T"]
    report = dict(slot=slot, R=r0, damaged=[], missing=[], restored=[], intact=False)

    if h["version"] == 3:
        lay3 = Layout3(n, k, z, length)
        crc, report["table_sectors_restored"] = table_of(data, r0, lay3, h)
        report["R"] = r0
        region = data[r0 - lay3.D * z:r0 - lay3.D * z + length] if original is None else original
        return decode_columns(data, region, h, lay3.N, d, g, z, crc,
                              lambda pi: r0 + lay3.parity_sector(pi), report)

    # Table: each block from a copy where it holds codewords, then the CRC-64 of the entries.
    entry_bytes = 8 * lay["N"]
    copy_a = unprotect_blocks(guard, data[r0 + 256:r0 + 256 + t], entry_bytes)
    copy_b = unprotect_blocks(guard, data[r0 + 512 + t + p * z:r0 + 512 + 2 * t + p * z], entry_bytes)
    blocks = [a if a is not None else b for a, b in zip(copy_a, copy_b)]
    if any(b is None for b in blocks):
        raise Mismatch("a table block holds wrong bytes in both copies (this reader corrects none)")
    entries = b"".join(blocks)
    if crc64(entries) != h["crc_table"]:
        raise Mismatch("the table's entries do not match the header's CRC-64")
    report["table_blocks_from_b"] = [i for i, a in enumerate(copy_a) if a is None]
    crc = [int.from_bytes(entries[8 * i:8 * i + 8], "little") for i in range(lay["N"])]

    region = data[r0 - length:r0] if original is None else original
    return decode_columns(data, region, h, lay["N"], d, g, z, crc,
                          lambda pi: r0 + 384 + t + pi * z, report)


def table_of(data, r0, lay, h):
    """Version 3's entries from the table sectors at their places: each group decoded with the
    sectors that fail their CRC-64, or are not all there, erased. Returns (the entries' CRC-64s,
    the table sectors restored)."""
    B, z, groups, m = lay.B, lay.z, lay.groups, lay.m
    metadata = bytearray(groups * m * B)
    restored = []
    if groups:
        eras = Erasures(RSCode(Field.get(GUARD_POLY), 2 * m + 2, m, 2))
        for grp in range(groups):
            rows, erased = [], []
            for j in range(2 * m + 2):
                off = r0 + lay.table_sector(j * groups + grp)
                sec = data[off:off + z]
                if len(sec) == z and crc64(sec[:B]) == int.from_bytes(sec[B:], "little"):
                    rows.append(bytes(sec[:B]))
                else:
                    rows.append(bytes(B))
                    erased.append(j)
            if len(erased) > m + 2:
                raise Mismatch("table group %d: %d of its %d sectors lost, more than m + 2"
                               % (grp, len(erased), 2 * m + 2))
            if any(j < m for j in erased):
                for j, sec in zip(erased, eras.solve(rows, erased, B)):
                    rows[j] = sec
                    if j < m:
                        restored.append(j * groups + grp)
            for j in range(m):
                t = j * groups + grp
                metadata[t * B:t * B + B] = rows[j]
    entries = bytes(metadata[:8 * lay.N])
    if crc64(entries) != h["crc_table"]:
        raise Mismatch("the table's entries do not match the header's CRC-64")
    return [int.from_bytes(entries[8 * i:8 * i + 8], "little") for i in range(lay.N)], restored


def decode_columns(data, region, h, count, d, g, z, crc, parity_at, report):
    """The survey at the sectors' places (parity sector pi at parity_at(pi) of `data`, data
    sectors in `region`), then the columns with a damaged or missing data sector decoded with
    erasures; returns (the original, report)."""
    n, k, length = h["n"], h["k"], h["L"]
    sectors = {}  # sector index -> stored bytes, padded to z (data) ; None when damaged or missing
    for i in range(count):
        if i < d:
            want = min(length, i * z + z) - i * z
            got = region[i * z:i * z + want]
        else:
            want = z
            off = parity_at(i - d)
            got = data[off:off + z]
        if len(got) < want:
            report["missing"].append(i)
            sectors[i] = None
        elif crc64(got) != crc[i]:
            report["damaged"].append(i)
            sectors[i] = None
        else:
            sectors[i] = bytes(got) + bytes(z - want)

    # Columns with a damaged or missing data sector.
    field = Field.get(h["poly"])
    code = RSCode(field, n, k, h["r"])
    eras = Erasures(code)
    bad = set(report["damaged"]) | set(report["missing"])
    for col in range(g):
        where = [j * g + col if j < k else d + (j - k) * g + col for j in range(n)]
        if not any(where[j] in bad for j in range(k) if where[j] < d):
            continue
        erased = [j for j in range(n) if (j >= k or where[j] < d) and where[j] in bad]
        if len(erased) > n - k:
            continue
        column = [(sectors[where[j]] or bytes(z)) if (j >= k or where[j] < d) else bytes(z)
                  for j in range(n)]
        for j, sec in zip(erased, eras.solve(column, erased, z)):
            i = where[j]
            if i >= d:
                continue
            want = min(length, i * z + z) - i * z
            if crc64(sec[:want]) == crc[i] and not any(sec[want:]):
                sectors[i] = sec
                report["restored"].append(i)

    out = bytearray()
    for i in range(d):
        want = min(length, i * z + z) - i * z
        sec = sectors[i]
        if sec is None:
            sec = bytes(region[i * z:i * z + want]).ljust(want, b"\0")
        out += sec[:want]
    out = bytes(out)
    report["intact"] = all(sectors[i] is not None for i in range(d)) and crc64(out) == h["crc_orig"]
    return out, report


def main(argv):
    repair_to = None
    base = None
    if "--set" in argv:
        at = argv.index("--set")
        if at + 1 >= len(argv):
            sys.stderr.write(__doc__)
            return 2
        base = argv[at + 1]
        argv = argv[:at] + argv[at + 2:]
    if "--repair" in argv:
        at = argv.index("--repair")
        if at + 1 >= len(argv):
            sys.stderr.write(__doc__)
            return 2
        repair_to = argv[at + 1]
        argv = argv[:at] + argv[at + 2:]
    args = [a for a in argv if not a.startswith("--")]
    opts = [a for a in argv if a.startswith("--")]
    bad = [o for o in opts if o not in ("--default-z", "--quiet")]
    if bad or len(args) not in (1, 2):
        sys.stderr.write(__doc__)
        return 2
    with open(args[0], "rb") as fh:
        data = fh.read()
    original = None
    if len(args) == 2:
        with open(args[1], "rb") as fh:
            original = fh.read()
    if repair_to is not None:
        try:
            out, rep = repair(data, original)
        except Mismatch as e:
            print("%s: cannot read: %s" % (args[0], e))
            return 1
        print("%s: header from the slot at %d, R at %d; damaged sectors %s, missing %s, restored %s"
              % (args[0], rep["slot"], rep["R"], rep["damaged"], rep["missing"], rep["restored"]))
        if not rep["intact"]:
            print("%s: damage left, nothing written" % args[0])
            return 1
        with open(repair_to, "wb") as fh:
            fh.write(out)
        print("%s: intact, %d bytes written to %s" % (args[0], len(out), repair_to))
        return 0
    reader = Reader(data, original, quiet="--quiet" in opts, base=base)
    try:
        reader.run(require_default_z="--default-z" in opts)
    except Mismatch as e:
        print("%s: MISMATCH at %s" % (args[0], e))
        return 1
    print("%s: OK (%d bytes)" % (args[0], len(data)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

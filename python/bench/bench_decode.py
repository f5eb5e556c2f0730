#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Throughput of RS.decode_many beside the C library's own rate, in one run.

100 000 RS(255,223) codewords over Field(0x11D) (first root alpha), each with
16 byte errors at random positions, are decoded by rvkec.RS.decode_many and by
rvkec_c_decode_rate (python/bench/c_decode_rate.cpp: the same work written
against rvkec.h: a new output array, each word copied into it and decoded
there by the Berlekamp-Massey decoder, rows taken in chunks of 64), on 1 and
on N threads. The two alternate, repetition by repetition; the table gives the
median and the fastest repetition of each and the module's rate as a share of
the C rate. Both must restore every codeword.

    PYTHONPATH=build/release/python /usr/bin/python3 python/bench/bench_decode.py
        [--count 100000] [--errors 16] [--repeats 7] [--threads N] [--c-rate PATH]

The C program is looked for beside the module (the build's python/ directory).
Pin the run (taskset -c ...) for steadier single-thread figures.
"""
import argparse
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

import rvkec

N, K, POLY = 255, 223, 0x11D


def damaged_words(rs, count, errors, seed):
    rng = np.random.default_rng(seed)
    messages = rng.integers(0, 256, size=(count, K), dtype=np.uint8)
    codewords = rs.encode_many(messages)
    positions = np.argsort(rng.random((count, N)), axis=1)[:, :errors]
    values = rng.integers(1, 256, size=(count, errors), dtype=np.uint8)
    words = codewords.copy()
    words[np.arange(count)[:, None], positions] ^= values
    return codewords, words


def c_run(program, words_path, out_path, threads, first_root):
    result = subprocess.run(
        [str(program), str(words_path), str(out_path), str(N), str(K), hex(POLY), str(first_root), str(threads)],
        check=True, capture_output=True, text=True)
    fields = dict(item.split("=") for item in result.stdout.split())
    return float(fields["seconds"]), int(fields["ok"])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--count", type=int, default=100_000)
    parser.add_argument("--errors", type=int, default=16)
    parser.add_argument("--repeats", type=int, default=7)
    parser.add_argument("--threads", type=int, default=len(os.sched_getaffinity(0)))
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--c-rate", type=pathlib.Path,
                        default=pathlib.Path(rvkec.__file__).resolve().parent.parent / "rvkec_c_decode_rate")
    args = parser.parse_args()
    if not args.c_rate.exists():
        sys.exit(f"{args.c_rate} not found: build the project (it is built beside the module) or give --c-rate")

    rs = rvkec.RS(N, K)
    codewords, words = damaged_words(rs, args.count, args.errors, args.seed)
    thread_counts = sorted({1, args.threads})
    print(f"RS({N},{K}) over Field({POLY:#x}), first root {rs.first_root}: {args.count} words, "
          f"{args.errors} errors each; {args.repeats} alternating repetitions; rvkec {rvkec.__version__} "
          f"from {rvkec.__file__}; Python {sys.version.split()[0]} ({sys.executable})")

    with tempfile.TemporaryDirectory() as tmp:
        words_path, out_path = pathlib.Path(tmp, "words"), pathlib.Path(tmp, "out")
        words_path.write_bytes(words.tobytes())
        rows = []
        for threads in thread_counts:
            py_times, c_times = [], []
            for _ in range(args.repeats):
                start = time.perf_counter()
                corrected, status = rs.decode_many(words, threads=threads)
                py_times.append(time.perf_counter() - start)
                if not (status == 0).all() or not np.array_equal(corrected, codewords):
                    sys.exit("decode_many did not restore every codeword")
                seconds, ok = c_run(args.c_rate, words_path, out_path, threads, rs.first_root)
                c_times.append(seconds)
                if ok != args.count or out_path.read_bytes() != codewords.tobytes():
                    sys.exit("the C program did not restore every codeword")
                del corrected, status
            rows.append((threads, py_times, c_times))

    print()
    print("| threads | C words/s (median / fastest) | decode_many words/s (median / fastest) "
          "| decode_many ÷ C (medians / fastest) |")
    print("|---:|---:|---:|---:|")
    for threads, py_times, c_times in rows:
        py_med, py_best = args.count / statistics.median(py_times), args.count / min(py_times)
        c_med, c_best = args.count / statistics.median(c_times), args.count / min(c_times)
        print(f"| {threads} | {c_med:,.0f} / {c_best:,.0f} | {py_med:,.0f} / {py_best:,.0f} "
              f"| {100 * py_med / c_med:.1f} % / {100 * py_best / c_best:.1f} % |")


if __name__ == "__main__":
    main()

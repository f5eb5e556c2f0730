# SPDX-License-Identifier: MIT
import os
import signal
import threading
import time

import numpy as np
import pytest

import rvkec
from conftest import Index

N, K = 255, 223


def words_with_errors(rs, rng, count, errors):
    """Codewords of random messages and the same words with `errors` (an int,
    or an array of one count per row) random byte errors each."""
    messages = rng.integers(0, rs.field.q, size=(count, rs.k), dtype=np.uint8)
    codewords = rs.encode_many(messages)
    words = codewords.copy()
    per_row = np.broadcast_to(errors, (count,))
    for row, e in enumerate(per_row):
        positions = rng.choice(rs.n, size=e, replace=False)
        words[row, positions] ^= rng.integers(1, rs.field.q, size=e, dtype=np.uint8)
    return messages, codewords, words


@pytest.mark.parametrize("threads", [1, 3, None])
def test_encode_many_matches_encode(rs255, rng, threads):
    messages = rng.integers(0, 256, size=(300, K), dtype=np.uint8)
    codewords = rs255.encode_many(messages, threads=threads)
    assert codewords.shape == (300, N) and codewords.dtype == np.uint8
    for row in (0, 1, 63, 64, 65, 299):
        assert codewords[row].tobytes() == rs255.encode(messages[row])


@pytest.mark.parametrize("algorithm", ["bm", "ee"])
@pytest.mark.parametrize("threads", [1, 4, None])
def test_decode_many_matches_decode(rs255, rng, threads, algorithm):
    # Clean rows, rows within capacity, and rows past it, interleaved.
    errors = np.resize([0, 1, 16, 17, 40, 8], 250)
    _, codewords, words = words_with_errors(rs255, rng, 250, errors)
    before = words.copy()
    corrected, status = rs255.decode_many(words, threads=threads, algorithm=algorithm)
    assert np.array_equal(words, before), "decode_many wrote its input"
    assert corrected.shape == words.shape and status.shape == (250,) and status.dtype == np.int32
    for row in range(250):
        try:
            expected, expected_status = rs255.decode(words[row], algorithm=algorithm), rvkec.Status.Ok
        except rvkec.Uncorrectable:
            expected, expected_status = words[row].tobytes(), rvkec.Status.Uncorrectable
        assert status[row] == expected_status and corrected[row].tobytes() == expected, row
        if errors[row] <= 16:
            assert status[row] == rvkec.Status.Ok and np.array_equal(corrected[row], codewords[row])
    assert (status == rvkec.Status.Uncorrectable).sum() > 0


def test_decode_many_threads_agree(rs255, rng):
    _, _, words = words_with_errors(rs255, rng, 2000, np.resize([3, 16, 30], 2000))
    one = rs255.decode_many(words, threads=1)
    for threads in (2, 7, 64):
        many = rs255.decode_many(words, threads=threads)
        assert np.array_equal(one[0], many[0]) and np.array_equal(one[1], many[1])


def test_decode_many_erasure_masks(rs255, rng):
    _, codewords, words = words_with_errors(rs255, rng, 40, 10)
    # One mask for every row: 12 positions garbled in every word (2*10 + 12 = 32).
    shared = np.zeros(N, dtype=bool)
    shared[rng.choice(N, size=12, replace=False)] = True
    garbled = words.copy()
    garbled[:, shared] = rng.integers(0, 256, size=(40, 12), dtype=np.uint8)
    corrected, status = rs255.decode_many(garbled, erasures=shared)
    assert (status == 0).all() and np.array_equal(corrected, codewords)
    # One mask per row (uint8), the last row with too many erasures for the code.
    masks = np.zeros((40, N), dtype=np.uint8)
    masks[:, shared] = 7
    masks[39, :33] = 1
    corrected, status = rs255.decode_many(garbled, erasures=masks, algorithm="ee")
    assert (status[:39] == 0).all() and status[39] == rvkec.Status.BadArgument
    assert np.array_equal(corrected[:39], codewords[:39]) and np.array_equal(corrected[39], garbled[39])
    erased = list(np.flatnonzero(masks[5]))
    assert corrected[5].tobytes() == rs255.decode(garbled[5], erased)


def test_empty_and_read_only_batches(rs255):
    empty = np.zeros((0, N), dtype=np.uint8)
    corrected, status = rs255.decode_many(empty)
    assert corrected.shape == (0, N) and status.shape == (0,)
    assert rs255.encode_many(np.zeros((0, K), dtype=np.uint8)).shape == (0, N)
    frozen = np.zeros((3, K), dtype=np.uint8)
    frozen.setflags(write=False)
    assert rs255.encode_many(frozen).shape == (3, N)


def test_small_field_rows_outside_the_field():
    rs = rvkec.RS(15, 11, field=rvkec.Field(0x13))
    words = rs.encode_many(np.arange(33, dtype=np.uint8).reshape(3, 11) % 16)
    words[1, 2] = 0x20
    corrected, status = rs.decode_many(words)
    assert list(status) == [0, rvkec.Status.OutOfRange, 0]
    bad = np.zeros((3, 11), dtype=np.uint8)
    bad[2, 0] = 16
    with pytest.raises(rvkec.OutOfRange, match="message 2"):
        rs.encode_many(bad)


@pytest.mark.parametrize(
    "make_words, error, match",
    [
        (lambda: [[0] * N], TypeError, "numpy.ndarray"),
        (lambda: bytes(N), TypeError, "numpy.ndarray"),
        (lambda: np.zeros((2, N), dtype=np.int8), TypeError, "uint8"),
        (lambda: np.zeros((2, N), dtype=np.uint16), TypeError, "uint8"),
        (lambda: np.zeros((2, N), dtype=bool), TypeError, "uint8"),
        (lambda: np.zeros((2, N), dtype=np.float64), TypeError, "uint8"),
        (lambda: np.zeros(N, dtype=np.uint8), ValueError, "shape"),
        (lambda: np.zeros((2, N, 1), dtype=np.uint8), ValueError, "shape"),
        (lambda: np.zeros((2, N + 1), dtype=np.uint8), ValueError, "shape"),
        (lambda: np.zeros((2, 2 * N), dtype=np.uint8)[:, ::2], ValueError, "C-contiguous"),
        (lambda: np.zeros((N, 3), dtype=np.uint8).T, ValueError, "C-contiguous"),
        (lambda: np.asfortranarray(np.zeros((3, N), dtype=np.uint8)), ValueError, "C-contiguous"),
    ],
)
def test_decode_many_refuses_bad_arrays(rs255, make_words, error, match):
    with pytest.raises(error, match=match):
        rs255.decode_many(make_words())


@pytest.mark.parametrize(
    "kwargs, error",
    [
        ({"erasures": np.zeros((2, N), dtype=np.float32)}, TypeError),
        ({"erasures": "01"}, TypeError),
        ({"erasures": [0, "1"]}, TypeError),
        ({"erasures": [[0], [1], [2]]}, ValueError),  # three lists for two rows
        ({"erasures": np.zeros((3, 4), dtype=np.int64)}, ValueError),
        ({"erasures": np.zeros((3, N), dtype=bool)}, ValueError),
        ({"erasures": np.zeros(N - 1, dtype=bool)}, ValueError),
        ({"erasures": np.zeros((2, 2 * N), dtype=bool)[:, ::2]}, ValueError),
        ({"threads": 0}, ValueError),
        ({"threads": -3}, ValueError),
        ({"threads": -(2**70)}, ValueError),
        ({"threads": 2.0}, TypeError),
        ({"algorithm": "BM"}, ValueError),
    ],
)
def test_decode_many_refuses_bad_options(rs255, kwargs, error):
    with pytest.raises(error):
        rs255.decode_many(np.zeros((2, N), dtype=np.uint8), **kwargs)


@pytest.mark.parametrize(
    "messages, error",
    [
        (np.zeros((2, K), dtype=np.int32), TypeError),
        (np.zeros((2, N), dtype=np.uint8), ValueError),
        (np.zeros((2, 2 * K), dtype=np.uint8)[:, ::2], ValueError),
    ],
)
def test_encode_many_refuses_bad_arrays(rs255, messages, error):
    with pytest.raises(error):
        rs255.encode_many(messages)


@pytest.mark.parametrize("call", ["decode_many", "encode_many"])
def test_batches_release_the_interpreter_lock(rs255, rng, call):
    """Another Python thread runs while one large batch is coded on one thread:
    it stamps the clock every millisecond, and stamps must fall inside the call."""
    if call == "decode_many":
        batch = rng.integers(0, 256, size=(80_000, N), dtype=np.uint8)  # random words: full decodes
    else:
        batch = rng.integers(0, 256, size=(250_000, K), dtype=np.uint8)
    stamps, stop = [], threading.Event()

    def ticker():
        while not stop.is_set():
            stamps.append(time.perf_counter())
            time.sleep(0.001)

    thread = threading.Thread(target=ticker)
    thread.start()
    try:
        time.sleep(0.02)
        start = time.perf_counter()
        getattr(rs255, call)(batch, threads=1)
        end = time.perf_counter()
    finally:
        stop.set()
        thread.join()
    quarter = (end - start) / 4
    inside = [t for t in stamps if start + quarter < t < end - quarter]
    assert end - start > 0.02, "the batch was too short to tell"
    assert len(inside) >= 3, f"{len(inside)} stamps in the middle of a {end - start:.3f} s call"


def test_thread_counts_of_a_type_with_only_index(rs255):
    words = np.zeros((3, N), dtype=np.uint8)
    for threads in (Index(2), Index(2**70)):
        corrected, status = rs255.decode_many(words, threads=threads)
        assert (status == 0).all() and (corrected == words).all()
    with pytest.raises(ValueError):
        rs255.decode_many(words, threads=Index(-(2**70)))


# ---- positions, counts, caller's buffers ---------------------------------------


def test_erasure_positions_decode_as_masks(rs255, rng):
    _, codewords, words = words_with_errors(rs255, rng, 6, 5)
    shared = [3, 9, 200]
    words[:, shared] ^= 0x55
    expected, status = rs255.decode_many(words, erasures=np.isin(np.arange(N), shared))
    assert (status == 0).all() and np.array_equal(expected, codewords)
    for given in (shared, tuple(shared), np.array(shared, dtype=np.int64), range(3, 4)):
        corrected, status = rs255.decode_many(words, erasures=given)
        assert (status == 0).all()
        assert np.array_equal(corrected, codewords) or isinstance(given, range)
    # One list per row, as lists and as a 2-D integer array of count rows.
    per_row = [[int(p)] + shared for p in rng.choice(np.arange(20, 150), size=6, replace=False)]
    for row, positions in enumerate(per_row):
        words[row, positions[0]] ^= 1
    for given in (per_row, np.array(per_row, dtype=np.int32)):
        corrected, status = rs255.decode_many(words, erasures=given)
        assert (status == 0).all() and np.array_equal(corrected, codewords)
        for row in range(6):
            assert corrected[row].tobytes() == rs255.decode(words[row], per_row[row])


def test_erasure_lists_fail_by_row_as_single_decodes_do(rs255, rng):
    """A list is passed as given: a position outside the codeword, too many of
    them, or a position listed twice in a damaged word fail that row alone."""
    _, codewords, words = words_with_errors(rs255, rng, 5, 1)
    words[4] = codewords[4]  # a codeword: a repeated erasure does not matter
    lists = [[300], [2**40], list(range(33)), [7, 7], [7, 7]]
    corrected, status = rs255.decode_many(words, erasures=lists)
    assert list(status[:4]) == [rvkec.Status.BadArgument] * 3 + [rvkec.Status.Uncorrectable]
    assert status[4] == rvkec.Status.Ok and np.array_equal(corrected, words)
    with pytest.raises(rvkec.Uncorrectable, match="listed twice"):
        rs255.decode(words[3], [7, 7])
    corrected, status = rs255.decode_many(words, erasures=[0, N])  # one list for every row
    assert (status == rvkec.Status.BadArgument).all()


def test_counts_are_the_bytes_each_decode_changed(rs255, rng):
    errors = np.resize([0, 1, 7, 16, 17, 40], 60)
    _, codewords, words = words_with_errors(rs255, rng, 60, errors)
    corrected, status, counts = rs255.decode_many(words, counts=True)
    plain, plain_status = rs255.decode_many(words)
    assert np.array_equal(corrected, plain) and np.array_equal(status, plain_status)
    assert counts.dtype == np.int32 and counts.shape == (60,)
    fixed = status == 0
    assert np.array_equal(counts[fixed], (corrected != words).sum(axis=1)[fixed])
    assert (counts[~fixed] == 0).all() and (counts[errors <= 16] == errors[errors <= 16]).all()
    word, positions = rs255.decode(words[2], positions=True)
    assert word == corrected[2].tobytes() and positions == sorted(np.flatnonzero(words[2] != codewords[2]))
    assert rs255.decode(codewords[0], positions=True) == (codewords[0].tobytes(), [])


@pytest.mark.parametrize("counts", [False, True])
def test_caller_buffers_receive_the_results(rs255, rng, counts):
    _, codewords, words = words_with_errors(rs255, rng, 70, np.resize([3, 20], 70))
    expected = rs255.decode_many(words, counts=counts)
    out = np.full((70, N), 0xEE, dtype=np.uint8)
    status_out = np.full(70, 99, dtype=np.int32)
    got = rs255.decode_many(words, counts=counts, out=out, status_out=status_out)
    assert got[0] is out and got[1] is status_out
    for a, b in zip(got, expected):
        assert np.array_equal(a, b)
    # out=words decodes in place: the same results, the counts from the words as received.
    in_place = words.copy()
    got = rs255.decode_many(in_place, counts=counts, out=in_place)
    assert got[0] is in_place
    for a, b in zip(got, expected):
        assert np.array_equal(a, b)
    messages = rng.integers(0, 256, size=(70, K), dtype=np.uint8)
    out = np.zeros((70, N), dtype=np.uint8)
    assert rs255.encode_many(messages, out=out) is out and np.array_equal(out, rs255.encode_many(messages))


def shared_rows(rows):
    """words, and a buffer that overlaps them by one row."""
    base = np.zeros((rows + 1, N), dtype=np.uint8)
    return base[:rows], base[1:]


@pytest.mark.parametrize(
    "make, error, match",
    [
        (lambda w: {"out": np.zeros((2, N), dtype=np.int8)}, TypeError, "dtype uint8"),
        (lambda w: {"out": np.zeros((3, N), dtype=np.uint8)}, ValueError, r"shape \(2, 255\)"),
        (lambda w: {"out": np.zeros((2, 2 * N), dtype=np.uint8)[:, ::2]}, ValueError, "C-contiguous"),
        (lambda w: {"out": bytearray(2 * N)}, TypeError, "ndarray"),
        (lambda w: {"status_out": np.zeros(2, dtype=np.int64)}, TypeError, "int32"),
        (lambda w: {"status_out": np.zeros((2, 1), dtype=np.int32)}, ValueError, "shape"),
        (lambda w: {"status_out": w.reshape(-1)[:8].view(np.int32)}, ValueError, "share memory"),
    ],
)
def test_caller_buffers_are_checked(rs255, make, error, match):
    words = np.zeros((2, N), dtype=np.uint8)
    with pytest.raises(error, match=match):
        rs255.decode_many(words, **make(words))


def test_read_only_and_overlapping_outputs_are_refused(rs255):
    words = np.zeros((2, N), dtype=np.uint8)
    frozen = np.zeros((2, N), dtype=np.uint8)
    frozen.setflags(write=False)
    with pytest.raises(ValueError, match="writable"):
        rs255.decode_many(words, out=frozen)
    words, overlapping = shared_rows(2)
    with pytest.raises(ValueError, match="words itself or share no memory"):
        rs255.decode_many(words, out=overlapping)
    memory = np.zeros(2 * N, dtype=np.uint8)  # messages in the first bytes of the codewords' memory
    with pytest.raises(ValueError, match="share memory"):
        rs255.encode_many(memory[: 2 * K].reshape(2, K), out=memory.reshape(2, N))


def test_thread_counts_are_capped_at_the_processors_available(rs255, rng):
    """threads=10**9 starts no more threads than the process may run on."""
    cpus = len(os.sched_getaffinity(0))
    words = rng.integers(0, 256, size=(60_000, N), dtype=np.uint8)
    baseline = len(os.listdir("/proc/self/task"))
    peak, stop = [0], threading.Event()

    def sampler():
        while not stop.is_set():
            peak[0] = max(peak[0], len(os.listdir("/proc/self/task")))
            time.sleep(0.0005)

    thread = threading.Thread(target=sampler)
    thread.start()
    try:
        rs255.decode_many(words, threads=10**9)
    finally:
        stop.set()
        thread.join()
    # The sampler itself, then at most cpus - 1 workers beside the calling thread.
    assert peak[0] <= baseline + 1 + (cpus - 1), (peak[0], baseline, cpus)


# ---- Ctrl-C -------------------------------------------------------------------------


@pytest.mark.parametrize("threads", [1, 3])
@pytest.mark.parametrize("buffers", [False, True])
def test_ctrl_c_stops_a_batch_at_once(rng, threads, buffers):
    """SIGINT 50 ms into a batch of about a second and a half raises
    KeyboardInterrupt long before the batch could have ended, and returns
    nothing; the words are untouched."""
    rs = rvkec.RS(255, 15)  # 240 check bytes: about 14 us a random word
    words = rng.integers(0, 256, size=(100_000 * threads, N), dtype=np.uint8)
    before = words[:3].copy()
    kwargs = {"out": np.empty_like(words), "status_out": np.empty(len(words), np.int32)} if buffers else {}
    timer = threading.Timer(0.05, os.kill, (os.getpid(), signal.SIGINT))
    start = time.perf_counter()
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            rs.decode_many(words, threads=threads, **kwargs)
        stopped = time.perf_counter()
    finally:
        timer.join()
    assert stopped - start < 0.6, f"the batch stopped {stopped - start:.3f} s after its start"
    assert np.array_equal(words[:3], before)

# SPDX-License-Identifier: MIT
import os
import random

import numpy as np
import pytest

import rvkec

# A fixed seed, printed with every failure; RVKEC_TEST_SEED overrides it.
SEED = int(os.environ.get("RVKEC_TEST_SEED", "20251226"))


def pytest_report_header(config):
    return f"rvkec {rvkec.__version__} from {rvkec.__file__}; seed {SEED} (RVKEC_TEST_SEED)"


@pytest.fixture
def rng():
    return np.random.default_rng(SEED)


@pytest.fixture
def prng():
    return random.Random(SEED)


@pytest.fixture(scope="session")
def rs255():
    return rvkec.RS(255, 223)


class Index:
    """An integer type with __index__ and nothing else: no arithmetic, no comparison."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value

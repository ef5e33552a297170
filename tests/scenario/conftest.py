import pytest


def pytest_addoption(parser):
    parser.addoption("--bin-dir", action="store", required=True,
                     help="build/bin with the programs and DLLs")

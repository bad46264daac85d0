"""Shared pieces of the module's tests: the build's kovrel-cli (the behaviour reference) and the
real-code corpora."""

import json
import os
import struct
import subprocess

import pytest


def cli_path():
    path = os.environ.get("KOVREL_CLI")
    assert path and os.access(path, os.X_OK), "KOVREL_CLI names no program (run the tests through ctest)"
    return path


def run_cli(*args, stdin=None):
    """kovrel-cli's standard output; fails the test on a non-zero exit."""
    done = subprocess.run([cli_path(), *args], input=stdin, capture_output=True, check=False)
    assert done.returncode == 0, f"kovrel-cli {' '.join(args)}: {done.stderr.decode(errors='replace')}"
    return done.stdout


def cli_listing(code, base, bits=32):
    """kovrel-cli disasm --json of the bytes, one dict per command."""
    with open_scratch(code) as path:
        out = run_cli("disasm", "--json", "--bits", str(bits), "--base", f"{base:X}", "--file", path)
    return [json.loads(line) for line in out.decode().splitlines()]


class open_scratch:
    """A temporary file holding `data`, removed afterwards."""

    def __init__(self, data):
        import tempfile

        self._file = tempfile.NamedTemporaryFile(prefix="kovrel-python-test-", delete=False)
        self._file.write(data)
        self._file.close()

    def __enter__(self):
        return self._file.name

    def __exit__(self, *exc):
        os.unlink(self._file.name)


def load_corpus(path):
    """The chunks of a corpus file: each a little-endian uint32 size, then that many bytes."""
    with open(path, "rb") as f:
        data = f.read()
    chunks, at = [], 0
    while at + 4 <= len(data):
        (size,) = struct.unpack_from("<I", data, at)
        at += 4
        assert at + size <= len(data), f"{path}: a chunk runs past the end"
        chunks.append(data[at : at + size])
        at += size
    assert at == len(data) and chunks, f"{path}: damaged or empty corpus"
    return chunks


# The real-code corpora the build cuts: name, the variable that holds its path, bits, base.
# fmt: off
CORPORA = [
    ("mingw",            "KOVREL_CORPUS_PATH",                  32,  0x401000),
    ("mingw64",          "KOVREL_MINGW64_CORPUS_PATH",          64,  0x140001000),
    ("amd64_libraries",  "KOVREL_AMD64_LIBRARY_CORPUS_PATH",    64,  0x140001000),
]
# fmt: on
_loaded = {}


def corpus(name):
    """The chunks of the named corpus, loaded once; fails when the build has not made it."""
    if name not in _loaded:
        variable = next(c[1] for c in CORPORA if c[0] == name)
        path = os.environ.get(variable, "")
        assert os.path.isfile(path), f"corpus {name} missing: {variable}={path!r} (the build's corpus targets make it)"
        _loaded[name] = load_corpus(path)
    return _loaded[name]

"""Real code through the module: every command of the corpus assembles back, at its address,
to bytes that list the same meaning; Capstone's Python binding decodes the same lengths; and
the listing is kovrel-cli's."""

import collections
import re

import capstone
import pytest

import kovrel
from conftest import cli_listing

BASE = 0x401000
# One term of a memory operand with its sign: "+EAX", "-8", "ESI*4".
_TERM = re.compile(r"[+-]?[^+-]+")


def same_meaning(a, b):
    """Listings that differ only in the order of the terms inside brackets ([EBX+ECX] and
    [ECX+EBX] address the same byte)."""
    def canonical(text):
        return re.sub(r"\[([^\]]*)\]", lambda m: "[" + "".join(sorted(
            t if t[0] in "+-" else "+" + t for t in _TERM.findall(m.group(1)))) + "]", text)
    return a == b or canonical(a) == canonical(b)


# Kept differences between a listing and the listing of its own assembly, with their reasons.
KEPT_DIFFERENCES = {
    "base and index order": "the assembler makes the lower-numbered register the base whatever the text's "
                            "order; the sum is the same address",
}


def _round_trip(corpus, shortest):
    figures = collections.Counter()
    faults = []
    for chunk in corpus:
        for c in kovrel.disasm(chunk, base=BASE):
            figures["commands"] += 1
            if c.error:
                figures["listed with an error"] += 1
                continue
            try:
                again = kovrel.disasm(kovrel.asm(c.text, base=c.address, shortest=shortest), base=c.address)
            except kovrel.AsmError as e:
                faults.append(f"{c.bytes.hex(' ')}  {c.text}: {e}")
                continue
            if len(again) == 1 and again[0].text == c.text:
                figures["same bytes" if again[0].bytes == c.bytes else "same listing"] += 1
            elif len(again) == 1 and same_meaning(again[0].text, c.text):
                figures["base and index order"] += 1
            else:
                faults.append(f"{c.bytes.hex(' ')}  {c.text} -> {[x.text for x in again]}")
    return figures, faults


@pytest.mark.parametrize("shortest", [True, False])
def test_round_trip_lists_the_same_meaning(mingw_corpus, shortest):
    figures, faults = _round_trip(mingw_corpus, shortest)
    print(dict(figures))
    assert figures["commands"] > 500_000
    assert not faults, f"{len(faults)} commands do not come back:\n" + "\n".join(faults[:30])
    assert set(figures) - {"commands", "listed with an error", "same bytes", "same listing"} <= set(KEPT_DIFFERENCES)


# Kept length differences with Capstone, by the engine's comment on the command.
KEPT_LENGTH_DIFFERENCES = {
    "Superfluous prefix": "a second prefix of the same group ends the prefixes; the first alone is listed "
                          "as a one-byte command (PREFIX DATASIZE:), Capstone folds both into the command",
}


def _capstone_length_faults(md, code, base):
    compared = 0
    faults = []
    offset = 0
    for c in kovrel.disasm(code, base=base):
        theirs = next(md.disasm_lite(code[offset : offset + 16], c.address, 1), None)
        if not c.error and theirs is not None:
            compared += 1
            if theirs[1] != c.length and not (c.comment in KEPT_LENGTH_DIFFERENCES and c.length == 1):
                faults.append(f"{code[offset:offset + 16].hex(' ')}: {c.text} ours {c.length} theirs {theirs[1]}")
        offset += c.length
    return compared, faults


def test_lengths_agree_with_capstone(mingw_corpus):
    md = capstone.Cs(capstone.CS_ARCH_X86, capstone.CS_MODE_32)
    compared, faults = 0, []
    for chunk in mingw_corpus:
        n, f = _capstone_length_faults(md, chunk, BASE)
        compared += n
        faults += f
    assert compared > 500_000
    assert not faults, f"{len(faults)} lengths differ:\n" + "\n".join(faults[:30])


def test_kept_length_difference_is_real():
    md = capstone.Cs(capstone.CS_ARCH_X86, capstone.CS_MODE_32)
    code = bytes.fromhex("66 66 90")
    first = kovrel.disasm(code)[0]
    assert (first.length, first.comment) == (1, "Superfluous prefix")
    assert next(md.disasm_lite(code, 0, 1))[1] == 3
    assert _capstone_length_faults(md, code, 0) == (2, [])


def test_listing_is_kovrel_clis(mingw_corpus):
    # A quarter of a megabyte of real code, listed by both.
    code = b"".join(mingw_corpus)[: 256 * 1024]
    ours = kovrel.disasm(code, base=BASE)
    theirs = cli_listing(code, BASE)
    assert len(ours) == len(theirs)
    for c, x in zip(ours, theirs):
        jumps = [int(o["target"], 16) for o in x["operands"] if o["type"] == "jump"]
        assert (c.address, c.bytes.hex(" ").upper(), c.text, c.error, c.comment, c.target) == (
            int(x["address"], 16), x["bytes"], x["text"], x["error"], x["comment"], jumps[0] if jumps else None)

"""Real code through the module, 32-bit (the MinGW runtime) and 64-bit (the x86_64 MinGW runtime
and amd64 Debian libraries): every command assembles back, at its address, to bytes that list
the same meaning; Capstone's Python binding decodes the same lengths; and the listing is
kovrel-cli's."""

import collections
import re

import capstone
import pytest

import kovrel
from conftest import CORPORA, cli_listing, corpus, open_scratch, run_cli
# One term of a memory operand with its sign: "+EAX", "-8", "ESI*4".
_TERM = re.compile(r"[+-]?[^+-]+")


def _terms(operand):
    """The terms of a memory operand, signed and sorted, with a register added to itself
    written as that register times 2."""
    terms = sorted(t if t[0] in "+-" else "+" + t for t in _TERM.findall(operand))
    for i in range(len(terms) - 1):
        if terms[i] == terms[i + 1] and terms[i][1:].isalpha():
            terms[i : i + 2] = [terms[i] + "*2"]
            return sorted(terms)
    return terms


def same_address(a, b):
    """Listings that differ only in how a memory operand's address is summed ([EBX+ECX] and
    [ECX+EBX], [RCX+RCX+80] and [RCX*2+80] address the same byte)."""
    def canonical(text):
        return re.sub(r"\[([^\]]*)\]", lambda m: "[" + "".join(_terms(m.group(1))) + "]", text)
    return canonical(a) == canonical(b)


# Kept differences between a listing and the listing of its own assembly, with their reasons.
KEPT_DIFFERENCES = {
    "base and index order": "the assembler picks which register is the base (in 32-bit code the lower-numbered "
                            "one; in 64-bit code not R13 or RBP, which would need a displacement of 0); the sum "
                            "is the same address",
    "register doubled": "[RCX+RCX+80] is written as the scaled index [RCX*2+80], the same address",
    "lone prefix": "a prefix that a second one of its group makes superfluous is listed as a line of its own "
                   "(PREFIX DATASIZE:), which no assembler line spells; the command after it comes back",
}


def _is_lone_prefix(c):
    return c.length == 1 and c.text.startswith("PREFIX ") and c.comment == "Superfluous prefix"


def _round_trip(chunks, bits, base, shortest):
    figures = collections.Counter()
    faults = []
    for chunk in chunks:
        for c in kovrel.disasm(chunk, bits, base):
            figures["commands"] += 1
            if c.error:
                figures["listed with an error"] += 1
                continue
            if _is_lone_prefix(c):
                figures["lone prefix"] += 1
                continue
            try:
                again = kovrel.disasm(kovrel.asm(c.text, bits, c.address, shortest), bits, c.address)
            except kovrel.AsmError as e:
                faults.append(f"{c.bytes.hex(' ')}  {c.text}: {e}")
                continue
            if len(again) == 1 and again[0].text == c.text:
                figures["same bytes" if again[0].bytes == c.bytes else "same listing"] += 1
            elif len(again) == 1 and same_address(again[0].text, c.text):
                figures["register doubled" if "*2" in again[0].text and "*2" not in c.text else "base and index order"] += 1
            else:
                faults.append(f"{c.bytes.hex(' ')}  {c.text} -> {[x.text for x in again]}")
    return figures, faults


@pytest.mark.parametrize("shortest", [True, False], ids=["shortest", "first"])
@pytest.mark.parametrize("name,bits,base", [(c[0], c[2], c[3]) for c in CORPORA])
def test_round_trip_lists_the_same_meaning(name, bits, base, shortest):
    figures, faults = _round_trip(corpus(name), bits, base, shortest)
    print(name, dict(figures))
    assert figures["commands"] > 400_000
    assert not faults, f"{len(faults)} commands do not come back:\n" + "\n".join(faults[:30])
    assert set(figures) - {"commands", "listed with an error", "same bytes", "same listing"} <= set(KEPT_DIFFERENCES)


# Kept length differences with Capstone, by the engine's comment on the command.
KEPT_LENGTH_DIFFERENCES = {
    "Superfluous prefix": "a second prefix of the same group ends the prefixes; the first alone is listed "
                          "as a one-byte command (PREFIX DATASIZE:), Capstone folds both into the command",
}


def _capstone_length_faults(md, code, bits, base):
    compared = 0
    faults = []
    offset = 0
    for c in kovrel.disasm(code, bits, base):
        theirs = next(md.disasm_lite(code[offset : offset + 16], c.address, 1), None)
        if not c.error and theirs is not None:
            compared += 1
            if theirs[1] != c.length and not (c.comment in KEPT_LENGTH_DIFFERENCES and c.length == 1):
                faults.append(f"{code[offset:offset + 16].hex(' ')}: {c.text} ours {c.length} theirs {theirs[1]}")
        offset += c.length
    return compared, faults


def _capstone(bits):
    return capstone.Cs(capstone.CS_ARCH_X86, capstone.CS_MODE_64 if bits == 64 else capstone.CS_MODE_32)


@pytest.mark.parametrize("name,bits,base", [(c[0], c[2], c[3]) for c in CORPORA])
def test_lengths_agree_with_capstone(name, bits, base):
    md = _capstone(bits)
    compared, faults = 0, []
    for chunk in corpus(name):
        n, f = _capstone_length_faults(md, chunk, bits, base)
        compared += n
        faults += f
    assert compared > 400_000
    assert not faults, f"{len(faults)} lengths differ:\n" + "\n".join(faults[:30])


@pytest.mark.parametrize("bits", [32, 64])
def test_kept_differences_are_real(bits):
    code = bytes.fromhex("66 66 90")
    first, nop = kovrel.disasm(code, bits)
    assert _is_lone_prefix(first) and nop.text == "NOP"
    assert next(_capstone(bits).disasm_lite(code, 0, 1))[1] == 3
    assert _capstone_length_faults(_capstone(bits), code, bits, 0) == (2, [])
    with pytest.raises(kovrel.AsmError):
        kovrel.asm(first.text, bits)
    # Base and index: the same address whichever register the assembler makes the base, or a
    # register added to itself.
    for text in ["LEA EAX,DS:[EBX+ECX]"] if bits == 32 else ["LEA RSI,[R13+RDX]", "LEA EDI,[RCX+RCX+80]"]:
        again = kovrel.disasm(kovrel.asm(text, bits), bits)[0].text
        assert again != text and same_address(again, text)
    assert not same_address("LEA EAX,DS:[EBX+ECX]", "LEA EAX,DS:[EBX+ECX*2]")


@pytest.mark.parametrize("name,bits,base", [(c[0], c[2], c[3]) for c in CORPORA])
def test_listing_is_kovrel_clis(name, bits, base):
    # A quarter of a megabyte of real code, listed by both.
    code = b"".join(corpus(name))[: 256 * 1024]
    ours = kovrel.disasm(code, bits, base)
    theirs = cli_listing(code, base, bits)
    assert len(ours) == len(theirs)
    for c, x in zip(ours, theirs):
        target = None if x["target"] is None else int(x["target"], 16)
        assert (c.address, c.bytes.hex(" ").upper(), c.text, c.error, c.comment, c.target) == (
            int(x["address"], 16), x["bytes"], x["text"], x["error"], x["comment"], target)


@pytest.mark.parametrize("name,bits,base", [(c[0], c[2], c[3]) for c in CORPORA])
def test_cli_listing_says_what_its_json_says(name, bits, base):
    # The plain listing (written in place, the hot path) against the JSON of the same bytes:
    # address, bytes padded to 20 columns, text, and the error, the comment or the address a
    # RIP-relative operand reaches.
    code = b"".join(corpus(name))[: 256 * 1024]
    with open_scratch(code) as path:
        plain = run_cli("disasm", "--bits", str(bits), "--base", f"{base:X}", "--file", path).decode()
    expected = []
    for x in cli_listing(code, base, bits):
        line = f"{x['address']}  {x['bytes']:<20}  {x['text']}"
        note = x["error"] or x["comment"]
        if note:
            line += f"  ; {note}"
        elif "[RIP" in x["text"]:
            line += f"  ; {x['target']}"
        expected.append(line)
    assert plain.splitlines() == expected

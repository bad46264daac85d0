"""Bad input: assembly errors with their line and column, wrong arguments with clear messages,
and no input at all that crashes the interpreter."""

import random
import threading

import pytest

import kovrel

# ---- AsmError: text, bits, then line, column, message (start of it), offending text
# fmt: off
ASM_ERRORS = [
    # text                                        bits line col  message                                        text
    ("foo",                                       32,  1,   4,   "Unrecognized command",                        "foo"),
    ("nop\nmov eax,",                             32,  2,   9,   "Too few operands",                            "mov eax,"),
    ("  mov eax, ebx, ecx",                       32,  1,   20,  "Too many operands",                           "mov eax, ebx, ecx"),
    ("nop|nop|jmp nowhere",                       32,  1,   13,  "undefined label nowhere",                     "jmp nowhere"),
    ("x: nop\nx: nop",                            32,  2,   1,   "label x is defined twice",                    "x: nop"),
    ("mov al, 300.",                              32,  1,   13,  "Constant does not fit into operand",          "mov al, 300."),
    ("db 1 +",                                    32,  1,   7,   "value expected",                              "db 1 +"),
    ("dd 1/0",                                    32,  1,   5,   "division by zero",                            "dd 1/0"),
    ("db 100",                                    32,  1,   4,   "value 0x100 does not fit",                    "db 100"),
    ("jmp short end\ntimes 200 nop\nend: ret",    32,  1,   11,  "short jump out of range",                     "jmp short end"),
    ("mov eax,\x00",                              32,  1,   9,   "NUL character in the text",                   "mov eax,\x00"),
    ("db \"é\"|mov eax, é",                       32,  1,   17,  "Unrecognized operand",                        "mov eax, é"),
    ("mov rax,1",                                 32,  1,   8,   "Name exists only in 64-bit code",             "mov rax,1"),
    ("pusha",                                     64,  1,   6,   "Command does not exist in 64-bit code",       "pusha"),
    ("nop\npush eax",                             64,  2,   9,   "Operand size not available in 64-bit code",   "push eax"),
    ("mov rax,[eax+rip]",                         64,  1,   18,  "RIP cannot be combined with other registers", "mov rax,[eax+rip]"),
    ("jmp short 1000",                            64,  1,   15,  "Relative jump out of range",                  "jmp short 1000"),
]
# fmt: on


@pytest.mark.parametrize("text,bits,line,column,message,offending", ASM_ERRORS)
def test_asm_error(text, bits, line, column, message, offending):
    for call in (kovrel.asm, kovrel.assemble):
        with pytest.raises(kovrel.AsmError) as raised:
            call(text, bits=bits)
        e = raised.value
        assert isinstance(e, ValueError)
        assert (e.line, e.column, e.text) == (line, column, offending)
        assert e.message.startswith(message) and e.message
        assert str(e) == f"line {line}, column {column}: {e.message}: {offending}"


# ---- arguments: call, exception, message
# fmt: off
ARGUMENT_ERRORS = [
    # call                                                        exception     message
    (lambda: kovrel.asm("nop", bits=16),                          ValueError,   "bits must be 32 or 64, not 16"),
    (lambda: kovrel.asm("nop", bits="32"),                        TypeError,    "bits must be 32 or 64, not str"),
    (lambda: kovrel.disasm(b"", bits=8),                          ValueError,   "bits must be 32 or 64, not 8"),
    (lambda: kovrel.disasm_iter(b"", bits=-1),                    ValueError,   "bits must be 32 or 64, not -1"),
    (lambda: kovrel.signature(b"", bits=1 << 70),                 ValueError,   "bits must be 32 or 64"),
    (lambda: kovrel.assemble("nop", bits=None),                   TypeError,    "bits must be 32 or 64, not NoneType"),
    (lambda: kovrel.disasm("55 8B EC"),                           TypeError,    "code must be bytes-like"),
    (lambda: kovrel.disasm([0x55]),                               TypeError,    "code must be bytes-like"),
    (lambda: kovrel.disasm_iter(None),                            TypeError,    "code must be bytes-like"),
    (lambda: kovrel.signature("55"),                              TypeError,    "code must be bytes-like"),
    (lambda: kovrel.format("55", "hex"),                          TypeError,    "code must be bytes-like"),
    (lambda: kovrel.find("55", "55"),                             TypeError,    "data must be bytes-like"),
    (lambda: kovrel.asm(b"nop"),                                  TypeError,    "text must be a str, not bytes"),
    (lambda: kovrel.asm("nop", base=-1),                          ValueError,   "base must be an address from 0 to 0xFFFFFFFF"),
    (lambda: kovrel.asm("nop", base=1 << 32),                     ValueError,   "base must be an address from 0 to 0xFFFFFFFF"),
    (lambda: kovrel.disasm(b"\x90", base=1 << 64),                ValueError,   "base must be an address"),
    (lambda: kovrel.asm("nop", bits=64, base=1 << 64),            ValueError,   "base must be an address from 0 to 0xFFFFFFFFFFFFFFFF in 64-bit code"),
    (lambda: kovrel.signature(b"\x90", bits=64, base=-1),         ValueError,   "base must be an address from 0 to 0xFFFFFFFFFFFFFFFF"),
    (lambda: kovrel.disasm(b"\x90", base=1.5),                    TypeError,    "base must be an int, not float"),
    (lambda: kovrel.signature(b"\x90", style="x64dbg"),           ValueError,   "style must be one of aob, ida, mask, yara"),
    (lambda: kovrel.format(b"\x90", "raw"),                       ValueError,   "fmt must be one of hex, e, c, str, py, db, nasm, pascal, base64"),
    (lambda: kovrel.format(b"\x90", None),                        TypeError,    "fmt must be a str"),
    (lambda: kovrel.find("8B ?? zz", b""),                        ValueError,   "not a pattern"),
    (lambda: kovrel.find("", b""),                                ValueError,   "not a pattern"),
    (lambda: kovrel.find(b"", b"\x90"),                           ValueError,   "the pattern is empty"),
    (lambda: kovrel.find(5, b"\x90"),                             TypeError,    "pattern must be a str or bytes-like"),
    (lambda: kovrel._native.disasm(b"", 32, 0, 1),                TypeError,    "at most 3 arguments"),
]
# fmt: on


@pytest.mark.parametrize("call,exception,message", ARGUMENT_ERRORS)
def test_argument_error(call, exception, message):
    with pytest.raises(exception) as raised:
        call()
    assert message in str(raised.value)
    assert not isinstance(raised.value, kovrel.AsmError)


def test_lone_surrogate_text_is_refused():
    with pytest.raises(UnicodeEncodeError):
        kovrel.asm("nop ; \udcff")


# ---- nothing crashes: random text and bytes, seeded so a failure can be replayed
_WORDS = ["mov", "jmp", "db", "rax", "r8", "rip", "rel", "dd", "times", "align", "$", "eax", "[", "]", "+", "*", "(", ")", "|", ",", ":",
          "0x", "h", ".", "'", '"', ";", "\n", "lock", "rep", "byte ptr", "x:", ".y", "1", "7FFFFFFF", "-", "~", "<<"]


def test_random_text_gives_bytes_or_asm_error():
    rng = random.Random(2026_12_13)
    for _ in range(3000):
        text = " ".join(rng.choice(_WORDS) for _ in range(rng.randint(1, 12)))
        bits = rng.choice([32, 64])
        base = rng.choice([0, 0x401000, 0xFFFFFFF0] + ([0x140001000, (1 << 64) - 16] if bits == 64 else []))
        try:
            code = kovrel.asm(text, bits=bits, base=base, shortest=rng.random() < 0.5)
            assert isinstance(code, bytes)
        except kovrel.AsmError as e:
            assert e.line >= 1 and e.column >= 1 and e.message


def test_random_bytes_decode_to_their_own_bytes():
    rng = random.Random(20261213)
    for _ in range(2000):
        data = bytes(rng.getrandbits(8) for _ in range(rng.randint(0, 24)))
        bits = rng.choice([32, 64])
        base = rng.choice([0, 0x401000, 0xFFFFFFFF] + ([(1 << 64) - 1] if bits == 64 else []))
        commands = kovrel.disasm(data, bits=bits, base=base)
        assert b"".join(c.bytes for c in commands) == data
        assert all(c.length >= 1 and c.text for c in commands)
        assert kovrel.signature(data, bits=bits, base=base).count(" ") == max(len(data) - 1, 0)


def test_threads_assemble_alike():
    # The snippet work runs with the interpreter's lock let go: threads must not disturb each other.
    texts = [f"mov eax,{i}.|x: dec ecx|jnz x|db {i % 256}." for i in range(200)]
    expected = [kovrel.asm(t, base=0x1000) for t in texts]
    results = [None] * 4
    def work(slot):
        results[slot] = [kovrel.asm(t, base=0x1000) for t in texts]
    threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == [expected] * 4

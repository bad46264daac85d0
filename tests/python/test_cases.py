"""Tables of cases for both directions: asm and assemble (text to bytes), disasm and disasm_iter
(bytes to commands), and the byte tools (signature, find, format). Every case is also run
through kovrel-cli, which does the same work on the same core, and must agree with it."""

import dataclasses

import pytest

import kovrel
from conftest import cli_listing, run_cli

# ---- asm: text, bits, base, shortest, expected bytes (hex)
# fmt: off
ASM_CASES = [
    # text                                          bits  base                 shortest  bytes
    ("mov eax,1",                                   32,   0,                   True,     "B8 01 00 00 00"),
    ("mov eax,1|ret",                               32,   0,                   True,     "B8 01 00 00 00 C3"),
    ("push ebp\nmov ebp,esp",                       32,   0,                   True,     "55 8B EC"),
    ("  PUSH EBP ; comment\n\n  MOV EBP , ESP",     32,   0,                   True,     "55 8B EC"),
    ("add eax,10.",                                 32,   0,                   True,     "83 C0 0A"),
    ("add eax,10.",                                 32,   0,                   False,    "81 C0 0A 00 00 00"),
    ("mov eax,[ebp+8]",                             32,   0,                   True,     "8B 45 08"),
    ("mov eax,[ebp+8]",                             32,   0,                   False,    "8B 85 08 00 00 00"),
    ("mov eax,0x10|mov eax,10h|mov eax,16.",        32,   0,                   True,     "B8 10 00 00 00 B8 10 00 00 00 B8 10 00 00 00"),
    ("jmp 401000",                                  32,   0x401000,            True,     "EB FE"),
    ("jmp 401000",                                  32,   0x401000,            False,    "EB FE"),
    ("call 402000",                                 32,   0x401000,            True,     "E8 FB 0F 00 00"),
    ("nop|jmp 401000",                              32,   0x401000,            True,     "90 EB FD"),
    ("jmp 0",                                       32,   0xFFFFFFFE,          True,     "EB 00"),
    ("loop 401000",                                 32,   0x401000,            True,     "E2 FE"),
    ("pusha|popa|pushaw",                           32,   0,                   True,     "60 61 66 60"),
    ("lock add dword ptr [eax],1",                  32,   0,                   True,     "F0 83 00 01"),
    ("rep movsb",                                   32,   0,                   True,     "F3 A4"),
    ("movups xmm0,[esi+10]",                        32,   0,                   True,     "0F 10 46 10"),
    ("fldz|int3|int 80",                            32,   0,                   True,     "D9 EE CC CD 80"),
    ("mov rax,1",                                   64,   0,                   True,     "48 C7 C0 01 00 00 00"),
    ("mov rax,1122334455667788",                    64,   0,                   True,     "48 B8 88 77 66 55 44 33 22 11"),
    ("push rbp|mov rbp,rsp",                        64,   0,                   True,     "55 48 8B EC"),
    ("add rsp,8",                                   64,   0,                   True,     "48 83 C4 08"),
    ("add rsp,8",                                   64,   0,                   False,    "48 81 C4 08 00 00 00"),
    ("lea rax,[rip+10]",                            64,   0x401000,            True,     "48 8D 05 10 00 00 00"),
    ("call 401000",                                 64,   0x401000,            True,     "E8 FB FF FF FF"),
    ("jmp 140001000",                               64,   0x140001000,         True,     "EB FE"),
    ("jmp 0",                                       64,   0xFFFFFFFFFFFFFFFE,  True,     "EB 00"),
    ("syscall|push r8|mov r15d,[r13+8]",            64,   0,                   True,     "0F 05 41 50 45 8B 7D 08"),
    ("movq xmm0,rax",                               64,   0,                   True,     "66 48 0F 6E C0"),
    ("loop 0",                                      64,   0,                   True,     "E2 FE"),
    # snippets: labels, data, times, align, $ and expressions
    ("start: dec ecx\njnz start",                   32,   0x1000,              True,     "49 75 FD"),
    ("jmp done\nnop\ndone: ret",                    32,   0,                   True,     "EB 01 90 C3"),
    ("f: jmp .x\n.x: ret",                          32,   0,                   True,     "EB 00 C3"),
    ("db 'hi',0",                                   32,   0,                   True,     "68 69 00"),
    ('dw 1,2|dd -1|dq 1',                           32,   0,                   True,     "01 00 02 00 FF FF FF FF 01 00 00 00 00 00 00 00"),
    ("dd (1 << 4 | 3)",                             32,   0,                   True,     "13 00 00 00"),
    ("times 3 nop",                                 32,   0,                   True,     "90 90 90"),
    ("ret\nalign 4",                                32,   0,                   True,     "C3 90 90 90"),
    ("dd $",                                        32,   0x401000,            True,     "00 10 40 00"),
    ("mov eax, 2*3+(10.-4)/2",                      32,   0,                   True,     "B8 09 00 00 00"),
    ("db 'é'",                                      32,   0,                   True,     "C3 A9"),
    ("x: dec rcx|jnz x",                            64,   0x140001000,         True,     "48 FF C9 75 FB"),
    ("dq $",                                        64,   0x140001000,         True,     "00 10 00 40 01 00 00 00"),
    ("mov rax,[rel msg]\nmsg: dq 1",                64,   0,                   True,     "48 8B 05 00 00 00 00 01 00 00 00 00 00 00 00"),
    ("",                                            32,   0,                   True,     ""),
]
# fmt: on


def _hex(data):
    return data.hex(" ").upper()


@pytest.mark.parametrize("text,bits,base,shortest,expected", ASM_CASES)
def test_asm(text, bits, base, shortest, expected):
    assert _hex(kovrel.asm(text, bits=bits, base=base, shortest=shortest)) == expected
    assert _hex(kovrel.asm(text, bits, base, shortest)) == expected  # positional too
    assert kovrel.assemble(text, bits, base, shortest).bytes == bytes.fromhex(expected)


@pytest.mark.parametrize("text,bits,base,shortest,expected", [c for c in ASM_CASES if c[0].isascii()])
def test_asm_agrees_with_cli(text, bits, base, shortest, expected):
    # The command line reads non-ASCII text as GBK for the window's sake; ASCII reads alike.
    args = ["asm", "--bits", str(bits), "--base", f"{base:X}"] + ([] if shortest else ["--first"])
    out = run_cli(*args, stdin=text.encode()).decode().strip()
    assert out == expected


# ---- assemble: the listing and the label table
def test_assemble_gives_statements_and_labels():
    text = "start:  mov ecx, 10.\nagain:  dec ecx\n        jnz again\n.l: jmp start ; back\nmsg:    db \"hi\", 0\n"
    a = kovrel.assemble(text, base=0x401000)
    assert isinstance(a, kovrel.Assembly)
    assert _hex(a.bytes) == "B9 0A 00 00 00 49 75 FD EB F6 68 69 00"
    assert a.labels == {"start": 0x401000, "again": 0x401005, "again.l": 0x401008, "msg": 0x40100A}
    assert list(a.labels) == ["start", "again", "again.l", "msg"]
    assert a.lines == [
        kovrel.Statement(0x401000, bytes.fromhex("B90A000000"), "mov ecx, 10.", 1),
        kovrel.Statement(0x401005, b"\x49", "dec ecx", 2),
        kovrel.Statement(0x401006, b"\x75\xfd", "jnz again", 3),
        kovrel.Statement(0x401008, b"\xeb\xf6", "jmp start", 4),
        kovrel.Statement(0x40100A, b"hi\x00", 'db "hi", 0', 5),
    ]
    assert kovrel.asm(text, base=0x401000) == a.bytes
    assert b"".join(s.bytes for s in a.lines) == a.bytes


def test_assemble_agrees_with_cli_json_and_labels():
    text = "top: xor eax,eax\n.a: inc eax\ncmp eax,5\njb .a\ntimes 2 db 1\nend: ret\n"
    a = kovrel.assemble(text, base=0x1000)
    import json

    listing = [json.loads(l) for l in run_cli("asm", "--json", "--base", "1000", stdin=text.encode()).splitlines()]
    assert [(int(x["address"], 16), x["bytes"], x["text"], x["line"]) for x in listing] == [
        (s.address, _hex(s.bytes), s.text, s.line) for s in a.lines
    ]
    labels = [json.loads(l) for l in run_cli("asm", "--labels", "--json", "--base", "1000", stdin=text.encode()).splitlines()]
    assert {x["name"]: int(x["address"], 16) for x in labels} == a.labels


# ---- disasm: bytes, bits, base, then per command (text, error, comment, target)
# fmt: off
DISASM_CASES = [
    # bytes                          bits  base                 commands: (text, error, comment, target)
    ("55 8B EC",                     32,   0x401000,            [("PUSH EBP", None, None, None), ("MOV EBP,ESP", None, None, None)]),
    ("E8 00 00 00 00",               32,   0x401000,            [("CALL 00401005", None, None, 0x401005)]),
    ("EB FE",                        32,   0x401000,            [("JMP SHORT 00401000", None, None, 0x401000)]),
    ("E9 00 00 00 00",               32,   0x1000,              [("JMP LONG 00001005", None, None, 0x1005)]),
    ("E9 FB FF FF FF",               32,   0,                   [("JMP LONG 00000000", None, None, 0)]),
    ("E9 FB EF FF FF",               32,   0x1000,              [("JMP 00000000", None, None, 0)]),
    ("74 00",                        32,   0xFFFFFFFE,          [("JE SHORT 00000000", None, None, 0)]),
    ("E2 FE",                        32,   0x401000,            [("LOOPD SHORT 00401000", None, None, 0x401000)]),
    ("66 61",                        32,   0,                   [("POPAW", None, None, None)]),
    ("83 EC 0C",                     32,   0,                   [("SUB ESP,0C", None, None, None)]),
    ("8B 05 78 56 34 12",            32,   0,                   [("MOV EAX,DS:[12345678]", None, None, None)]),
    ("FF 25 00 10 40 00",            32,   0,                   [("JMP DS:[401000]", None, None, None)]),
    ("F3 A4",                        32,   0,                   [("REP MOVS BYTE PTR ES:[EDI],BYTE PTR DS:[ESI]", None, None, None)]),
    ("0F 10 C1",                     32,   0,                   [("MOVUPS XMM0,XMM1", None, None, None)]),
    ("F0 90",                        32,   0,                   [("LOCK NOP", None, "LOCK prefix", None)]),
    ("E4 60",                        32,   0,                   [("IN AL,60", None, "I/O command", None)]),
    ("EA 00 00 00 00 10 00",         32,   0,                   [("JMP FAR 0010:00000000", None, "Far jump", None)]),
    ("66 66 90",                     32,   0,                   [("PREFIX DATASIZE:", None, "Superfluous prefix", None), ("NOP", None, None, None)]),
    ("FF FF C3",                     32,   0,                   [("???", "Unknown command", None, None), ("RETN", None, None, None)]),
    ("E8 00",                        32,   0,                   [("???", "Command crosses end of memory block", None, None),
                                                                 ("???", "Command crosses end of memory block", None, None)]),
    ("48 8B 05 10 00 00 00",         64,   0x140001000,         [("MOV RAX,[RIP+10]", None, None, 0x140001017)]),
    ("FF 25 00 00 00 00",            64,   0x140001000,         [("JMP [RIP]", None, None, 0x140001006)]),
    ("E8 00 00 00 00",               64,   0x140001000,         [("CALL 0000000140001005", None, None, 0x140001005)]),
    ("EB FE",                        64,   0xFFFFFFFFFFFFFFFF,  [("JMP SHORT 0FFFFFFFFFFFFFFFF", None, None, 0xFFFFFFFFFFFFFFFF)]),
    ("48 B8 88 77 66 55 44 33 22 11", 64,  0,                   [("MOV RAX,1122334455667788", None, None, None)]),
    ("0F 05 41 50 48 CF",            64,   0,                   [("SYSCALL", None, None, None), ("PUSH R8", None, None, None), ("IRETQ", None, None, None)]),
    ("E2 FE",                        64,   0x140001000,         [("LOOP SHORT 0000000140001000", None, None, 0x140001000)]),
    ("0F 01 F8",                     64,   0,                   [("SWAPGS", None, "Privileged command", None)]),
    ("06 90",                        64,   0,                   [("???", "Unknown command", None, None), ("NOP", None, None, None)]),
    # Texts longer than the text cache keeps (55 characters), twice over.
    ("64 C4 02 25 B8 94 F5 78 56 34 12 64 C4 02 25 B8 94 F5 78 56 34 12",
                                     64,   0,                   [("VFMADD231PS YMM10,YMM11,YMMWORD PTR FS:[R13+R14*8+12345678]", None, None, None)] * 2),
    ("",                             32,   0,                   []),
]
# fmt: on


@pytest.mark.parametrize("code,bits,base,expected", DISASM_CASES)
def test_disasm(code, bits, base, expected):
    data = bytes.fromhex(code)
    commands = kovrel.disasm(data, bits=bits, base=base)
    assert [(c.text, c.error, c.comment, c.target) for c in commands] == expected
    # Addresses follow the lengths (and wrap at the mode's end); the bytes are the input's.
    assert b"".join(c.bytes for c in commands) == data
    address = base
    for c in commands:
        assert c.address == address and c.length == len(c.bytes)
        address = (address + c.length) % (1 << bits)
    assert list(kovrel.disasm_iter(data, bits, base)) == commands


@pytest.mark.parametrize("code,bits,base,expected", DISASM_CASES)
def test_disasm_agrees_with_cli(code, bits, base, expected):
    del expected
    data = bytes.fromhex(code)
    if not data:
        return
    ours = [(c.address, _hex(c.bytes), c.text, c.error, c.comment, c.target)
            for c in kovrel.disasm(data, bits=bits, base=base)]
    theirs = [(int(x["address"], 16), x["bytes"], x["text"], x["error"], x["comment"],
               None if x["target"] is None else int(x["target"], 16)) for x in cli_listing(data, base, bits)]
    assert ours == theirs


def test_disasm_takes_any_bytes_like_object():
    expected = kovrel.disasm(b"\x55\xc3")
    assert kovrel.disasm(bytearray(b"\x55\xc3")) == expected
    assert kovrel.disasm(memoryview(b"\x00\x55\xc3")[1:]) == expected
    import array

    assert [c.text for c in kovrel.disasm(array.array("B", [0x55, 0xC3]))] == ["PUSH EBP", "RETN"]


def test_command_is_a_frozen_dataclass():
    c = kovrel.disasm(b"\xe8\x00\x00\x00\x00", base=0x10)[0]
    assert dataclasses.is_dataclass(c)
    assert [f.name for f in dataclasses.fields(kovrel.Command)] == [
        "address", "bytes", "text", "length", "error", "comment", "target"]
    with pytest.raises(dataclasses.FrozenInstanceError):
        c.text = "NOP"
    assert c == kovrel.Command(0x10, b"\xe8\x00\x00\x00\x00", "CALL 00000015", 5, None, None, 0x15)
    assert hash(c) == hash(dataclasses.replace(c))
    assert dataclasses.asdict(c)["target"] == 0x15
    assert "CALL 00000015" in repr(c)


# Decoded commands keep their fields in one small object; made in Python, a Command holds
# whatever it is given. Both must behave as the same frozen dataclass.
# fmt: off
COMMAND_CASES = [
    # code                   bits  base         fields: (address, bytes, text, length, error, comment, target)
    ("E8 00 00 00 00",       32,   0x10,        (0x10, "E8 00 00 00 00", "CALL 00000015", 5, None, None, 0x15)),
    ("48 8B 05 10 00 00 00", 64,   0x140001000, (0x140001000, "48 8B 05 10 00 00 00", "MOV RAX,[RIP+10]", 7, None, None,
                                                 0x140001017)),
    ("0F 01 F8",             64,   0,           (0, "0F 01 F8", "SWAPGS", 3, None, "Privileged command", None)),
    ("06",                   64,   2**64 - 1,   (2**64 - 1, "06", "???", 1, "Unknown command", None, None)),
    ("90",                   32,   0xFFFFFFFF,  (0xFFFFFFFF, "90", "NOP", 1, None, None, None)),
]
# fmt: on


@pytest.mark.parametrize("code,bits,base,fields", COMMAND_CASES)
def test_decoded_and_made_commands_are_the_same_dataclass(code, bits, base, fields):
    import copy
    import pickle

    [decoded] = kovrel.disasm(bytes.fromhex(code), bits=bits, base=base)
    made = kovrel.Command(fields[0], bytes.fromhex(fields[1]), *fields[2:])
    assert dataclasses.astuple(decoded) == dataclasses.astuple(made)
    assert decoded == made and made == decoded and hash(decoded) == hash(made)
    assert repr(decoded) == repr(made)
    assert decoded != dataclasses.replace(decoded, address=fields[0] ^ 1)
    for other in (pickle.loads(pickle.dumps(decoded)), copy.copy(decoded), copy.deepcopy(decoded)):
        assert other == decoded and type(other) is kovrel.Command
    match decoded:
        case kovrel.Command(address, raw, text):
            assert (address, raw.hex(" ").upper(), text) == fields[:3]
    for c in (decoded, made):
        assert not hasattr(c, "__dict__")
        with pytest.raises(dataclasses.FrozenInstanceError):
            c.address = 0
        with pytest.raises(dataclasses.FrozenInstanceError):
            del c.text
        with pytest.raises(AttributeError):
            c.other = 1


def test_commands_hold_what_they_are_given():
    import gc

    [c] = kovrel.disasm(b"\x90")
    assert not gc.is_tracked(c)  # only str fields: nothing for the collector to walk
    object.__setattr__(c, "text", "XCHG EAX,EAX")  # as with any frozen dataclass
    assert (c.text, c.address, c.bytes) == ("XCHG EAX,EAX", 0, b"\x90")
    object.__delattr__(c, "comment")
    with pytest.raises(AttributeError):
        c.comment
    odd = kovrel.Command("here", [1], 3, None, "e", 2.5, -1)
    assert odd.address == "here" and odd.bytes == [1] and odd.comment == 2.5 and odd.target == -1

    # A command in a cycle is collected.
    freed = []

    class Probe:
        def __del__(self):
            freed.append(True)

    probe = Probe()
    probe.command = kovrel.Command(0, b"", "", 0, None, None, probe)
    del probe
    gc.collect()
    assert freed == [True]


def test_disasm_iter_is_lazy_and_lets_the_buffer_go():
    data = bytearray(b"\x90" * 3)
    it = kovrel.disasm_iter(data)
    assert iter(it) is it
    assert next(it).address == 0
    with pytest.raises(BufferError):
        data.append(0x90)  # held while the iterator is not done
    assert [c.address for c in it] == [1, 2]
    data.append(0xC3)  # done: let go
    with pytest.raises(StopIteration):
        next(it)


# ---- signature, find, format: against kovrel-cli's sig, find and byte formats
# fmt: off
SIGNATURE_CASES = [
    # code                                   bits  base        style    expected
    ("55 8B EC E8 10 00 00 00",              32,   0,          "ida",   "55 8B EC E8 ? ? ? ?"),
    ("55 8B EC E8 10 00 00 00",              32,   0,          "aob",   "55 8B EC E8 ?? ?? ?? ??"),
    ("55 8B EC E8 10 00 00 00",              32,   0,          "yara",  "{ 55 8B EC E8 ?? ?? ?? ?? }"),
    ("A1 00 10 40 00 EB 02",                 32,   0x401000,   "ida",   "A1 ? ? ? ? EB 02"),
    ("8B 45 08 C3",                          32,   0,          "mask",  "\\x8B\\x45\\x08\\xC3\nxxxx"),
    ("48 8B 05 10 00 00 00 E8 00 00 00 00",  64,   0,          "ida",   "48 8B 05 ? ? ? ? E8 ? ? ? ?"),
    ("48 B8 88 77 66 55 44 33 22 11",        64,   0,          "ida",   "48 B8 88 77 66 55 44 33 22 11"),
]
# fmt: on


@pytest.mark.parametrize("code,bits,base,style,expected", SIGNATURE_CASES)
def test_signature(code, bits, base, style, expected):
    assert kovrel.signature(bytes.fromhex(code), bits=bits, base=base, style=style) == expected
    out = run_cli("sig", "--bits", str(bits), "--format", style, "--base", f"{base:X}", *code.split())
    assert out.decode().rstrip("\n") == expected


# fmt: off
FIND_CASES = [
    # pattern                    data                           offsets
    ("8B ? 0C",                  "8B 45 0C 8B 4D 0C",           [0, 3]),
    ("8B ?? 0C",                 "8B 45 0C 8B 4D 0C",           [0, 3]),
    ("{ 8B ?? 0C }",             "8B 45 0C 8B 4D 0C",           [0, 3]),
    ("\\x8B\\x00\\x0C x?x",      "8B 45 0C 8B 4D 0C",           [0, 3]),
    ("90 90",                    "90 90 90",                    [0, 1]),
    (b"\x90\x90",                "90 90 90",                    [0, 1]),
    ("CC",                       "90 90",                       []),
    ("90 90 90 90",              "90 90",                       []),
]
# fmt: on


@pytest.mark.parametrize("pattern,data,expected", FIND_CASES)
def test_find(pattern, data, expected, tmp_path):
    haystack = bytes.fromhex(data)
    assert kovrel.find(pattern, haystack) == expected
    if isinstance(pattern, str):
        path = tmp_path / "data.bin"
        path.write_bytes(haystack)
        import subprocess

        from conftest import cli_path

        done = subprocess.run([cli_path(), "find", pattern, str(path)], capture_output=True, check=False)
        assert [int(x, 16) for x in done.stdout.split()] == expected


# fmt: off
FORMAT_CASES = [
    # fmt        expected for B8 01 00 00 00 C3
    ("hex",      "B8 01 00 00 00 C3"),
    ("e",        "{184,1,0,0,0,195}"),
    ("c",        "{ 0xB8, 0x01, 0x00, 0x00, 0x00, 0xC3 }"),
    ("str",      '"\\xB8\\x01\\x00\\x00\\x00\\xC3"'),
    ("py",       'b"\\xb8\\x01\\x00\\x00\\x00\\xc3"'),
    ("db",       "db B8 01 00 00 00 C3"),
    ("nasm",     "db 0xB8,0x01,0x00,0x00,0x00,0xC3"),
    ("pascal",   "#$B8#$01#$00#$00#$00#$C3"),
    ("base64",   "uAEAAADD"),
]
# fmt: on


@pytest.mark.parametrize("fmt,expected", FORMAT_CASES)
def test_format(fmt, expected):
    code = bytes.fromhex("B8 01 00 00 00 C3")
    assert kovrel.format(code, fmt) == expected
    assert run_cli("asm", "--format", fmt, "mov eax,1|ret").decode().rstrip("\n") == expected
    if fmt == "py":
        assert eval(kovrel.format(code, fmt)) == code  # noqa: S307 - the text is a Python literal

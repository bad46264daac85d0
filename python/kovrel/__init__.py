"""Kovrel: x86 assembly to machine code and back, in microseconds, in both 32- and 64-bit code.

The module calls Kovrel's own engine (the library zandrel_od.so that the kovrel package
installs), so no assembler or disassembler process is started.

Example::

    >>> import kovrel
    >>> kovrel.asm("mov eax, 1 | ret").hex(" ")
    'b8 01 00 00 00 c3'
    >>> for c in kovrel.disasm(b"\\x55\\x8b\\xec\\xe8\\x00\\x00\\x00\\x00", base=0x401000):
    ...     print(f"{c.address:08X}  {c.text}")
    00401000  PUSH EBP
    00401001  MOV EBP,ESP
    00401003  CALL 00401008
    >>> kovrel.format(kovrel.asm("nop|int3"), "c")
    '{ 0x90, 0xCC }'
    >>> kovrel.asm("mov rax, [rip+10] | syscall", bits=64).hex(" ")
    '48 8b 05 10 00 00 00 0f 05'
    >>> c = kovrel.disasm(b"\\x48\\x8b\\x05\\x10\\x00\\x00\\x00", bits=64, base=0x140001000)[0]
    >>> c.text, hex(c.target)
    ('MOV RAX,[RIP+10]', '0x140001017')

Numbers in assembly are hexadecimal unless they end in "." (10. is ten); "0x" before or "h"
after hexadecimal digits is read too. Several commands are split by newlines or "|"; labels,
db/dw/dd/dq, times, align, "$" and constant expressions are read as kovrel-cli asm reads them.

Functions: asm, assemble, disasm, disasm_iter, signature, find, format.
Classes: Command, Statement, Assembly; errors: AsmError (a ValueError).
"""

from __future__ import annotations

import dataclasses as _dataclasses
from typing import Iterator, Optional, Union

from . import _native

__all__ = [
    "AsmError",
    "Assembly",
    "Command",
    "Statement",
    "asm",
    "assemble",
    "disasm",
    "disasm_iter",
    "find",
    "format",
    "signature",
]

#: Kovrel's version, as kovrel-cli --version gives it.
__version__: str = _native.version
#: The engine library this module loaded.
engine_path: str = _native.engine_path

Buffer = Union[bytes, bytearray, memoryview]


class AsmError(ValueError):
    """Assembly text the engine or the snippet reader cannot take.

    Attributes: ``line`` (1-based line of the text), ``column`` (1-based character of that line
    where the fault stands), ``message`` (what is wrong) and ``text`` (the statement or line
    at fault).
    """

    def __init__(self, message: str, line: int, column: int, text: str) -> None:
        super().__init__(message, line, column, text)
        self.message = message
        self.line = line
        self.column = column
        self.text = text

    def __str__(self) -> str:
        where = f"line {self.line}, column {self.column}: {self.message}"
        return f"{where}: {self.text}" if self.text else where


@_dataclasses.dataclass(frozen=True)
class Command(_native.CommandBase):
    """One decoded command.

    ``address``: where it lies; ``bytes``: its bytes; ``text``: the listing, as kovrel-cli
    disasm writes it (it reads back through asm); ``length``: len(bytes); ``error``: None, or
    the engine's message for bytes that are no valid command; ``comment``: None, or the
    engine's remark on a valid one (a superfluous prefix, a privileged command ...);
    ``target``: the branch target or the address a RIP-relative operand reaches, else None.
    """

    # The fields live in CommandBase's storage (one small object per decoded command).
    __slots__ = ()

    address: int
    bytes: bytes
    text: str
    length: int
    error: Optional[str]
    comment: Optional[str]
    target: Optional[int]

    def __reduce__(self):
        return (type(self), tuple(getattr(self, f.name) for f in _dataclasses.fields(self)))


@_dataclasses.dataclass(frozen=True, slots=True)
class Statement:
    """One statement of an assembled snippet that makes bytes (a command or data).

    ``address``: where its bytes lie; ``bytes``: its bytes; ``text``: the statement as written
    (labels and comment left out); ``line``: its 1-based line in the text.
    """

    address: int
    bytes: bytes
    text: str
    line: int


@_dataclasses.dataclass(frozen=True)
class Assembly:
    """What assemble() gives: ``bytes``, the whole code; ``labels``, every label's address by
    name (local labels as "global.local"), in the order they are defined; ``lines``, one
    Statement per statement that makes bytes."""

    bytes: bytes
    labels: dict
    lines: list


_native._bind(Command, Statement, Assembly, AsmError)


def asm(text: str, bits: int = 32, base: int = 0, shortest: bool = True) -> bytes:
    """Assembles ``text`` and returns its machine code.

    ``text`` holds one or more commands, split by newlines or "|", with labels ("name:",
    local ".name"), data (db/dw/dd/dq, strings, times N, align N), "$" and constant
    expressions (+ - * / % << >> & | ^ ~ and parentheses; inside parentheses "|" is OR).
    Each command is assembled at its own address, counted from ``base``. ``bits`` is 32 or
    64. ``shortest`` gives the shortest encoding of each command; False gives the engine's
    first form, as Kovrel's window does.

    Raises AsmError (a ValueError) with the line and column of the fault; ValueError or
    TypeError for a wrong argument.

    >>> asm("push ebp|mov ebp,esp").hex(" ")
    '55 8b ec'
    >>> asm("jmp 401000", base=0x401000).hex(" ")
    'eb fe'
    >>> asm("push r8|call 140002000", bits=64, base=0x140001000).hex(" ")
    '41 50 e8 f9 0f 00 00'
    """
    return _native.asm(text, bits, base, shortest)


def assemble(text: str, bits: int = 32, base: int = 0, shortest: bool = True) -> Assembly:
    """Assembles ``text`` as asm() does and returns an Assembly: the bytes, the label table and
    one Statement (address, bytes, text, line) per statement that makes bytes.

    >>> a = assemble("start: dec ecx\\n jnz start", base=0x1000)
    >>> a.labels, a.bytes.hex(" ")
    ({'start': 4096}, '49 75 fd')
    """
    return _native.assemble(text, bits, base, shortest)


def disasm(code: Buffer, bits: int = 32, base: int = 0) -> list[Command]:
    """Decodes every command of ``code`` (bytes-like), the first lying at ``base``, and returns
    them as a list of Command. Bytes that are no valid command come out as a command with its
    ``error`` set, and decoding goes on after it. ``bits`` is 32 or 64.

    >>> [c.text for c in disasm(b"\\x31\\xc0\\xc3")]
    ['XOR EAX,EAX', 'RETN']
    """
    return _native.disasm(code, bits, base)


def disasm_iter(code: Buffer, bits: int = 32, base: int = 0) -> Iterator[Command]:
    """disasm() as an iterator: one Command at a time, for large inputs (an mmap too). The
    buffer is held until the iterator is done or dropped.

    >>> next(disasm_iter(b"\\x90\\x90")).text
    'NOP'
    """
    return _native.disasm_iter(code, bits, base)


def signature(code: Buffer, bits: int = 32, base: int = 0, style: str = "ida") -> str:
    """A wildcard signature of ``code``, as kovrel-cli sig makes it: the offsets of near jumps
    and calls and absolute memory addresses are left open, so the pattern survives a rebuild
    or a relocation. ``style``: "ida" ("E8 ? ? ? ?"), "aob" ("E8 ?? ?? ?? ??"), "yara"
    ("{ E8 ?? ?? ?? ?? }") or "mask" (bytes and "x????" on a second line).

    >>> signature(b"\\x55\\xe8\\x10\\x00\\x00\\x00")
    '55 E8 ? ? ? ?'
    """
    return _native.signature(code, bits, base, style)


def find(pattern: Union[str, Buffer], data: Buffer) -> list[int]:
    """Every offset of ``data`` where ``pattern`` matches, overlapping matches too, in order.
    ``pattern`` is a signature in any style signature() writes, or bytes to match exactly.

    >>> find("8B ? 0C", b"\\x8b\\x45\\x0c\\x8b\\x4d\\x0c")
    [0, 3]
    """
    return _native.find(pattern, data)


def format(code: Buffer, fmt: str) -> str:
    """``code`` written in a byte format of kovrel-cli: "hex" (B8 01), "e" ({184,1}), "c"
    ({ 0xB8, 0x01 }), "str" ("\\xB8\\x01"), "py" (b"\\xb8\\x01"), "db" (db B8 01), "nasm"
    (db 0xB8,0x01), "pascal" (#$B8#$01) or "base64".

    >>> format(b"\\xb8\\x01", "e")
    '{184,1}'
    """
    return _native.format(code, fmt)

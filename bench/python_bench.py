#!/usr/bin/env python3
"""The Python module against its peers, measured in the same run:

  disasm   kovrel.disasm over 1 MiB of real code against Capstone's Python disasm_lite on the
           same bytes (target: kovrel at least 3x as fast), both giving every command as Python
           objects in a list; and each consumed one command at a time (kovrel.disasm_iter, and
           disasm_lite's generator), and kovrel.disasm's list against disasm_lite consumed;
  asm      kovrel.asm of 10,000 lines, one call per line, against pwntools' asm() on a sample
           of the same lines, scaled to 10,000 (target: at least 100x); kovrel.asm of the
           10,000 lines in one call and pwntools' asm() of them in one call are shown too;
  nop      the per-call overhead of kovrel.asm("nop").

The 1 MiB is cut from the amd64 corpus (64-bit code) when the build has it and the engine
decodes 64-bit code, else from the MinGW corpus (32-bit), and the output says which; --bits 32
takes the MinGW corpus. Times are the process's CPU time, the best of a few runs, so other
work on the machine weighs little.

Usage: PYTHONPATH=build/python python3 bench/python_bench.py [--build build] [--sample 10]
Needs python3-capstone and python3-pwntools (scripts/deps.sh installs both).
"""

import argparse
import os
import random
import struct
import sys
import time

import kovrel

MIB = 1 << 20
BASE = 0x401000


def load_corpus(path):
    with open(path, "rb") as f:
        data = f.read()
    chunks, at = [], 0
    while at + 4 <= len(data):
        (size,) = struct.unpack_from("<I", data, at)
        chunks.append(data[at + 4 : at + 4 + size])
        at += 4 + size
    return chunks


def first_mib(chunks):
    taken, total = [], 0
    for c in chunks:
        part = c[: MIB - total]
        taken.append(part)
        total += len(part)
        if total >= MIB:
            break
    return taken, total


def best_of(runs, work):
    """The shortest of `runs` CPU timings of work(), and its result (dropped before the next run)."""
    best, result = None, None
    for _ in range(runs):
        result = None
        start = time.process_time()
        result = work()
        elapsed = time.process_time() - start
        best = elapsed if best is None else min(best, elapsed)
    return best, result


def cpu_with_children():
    t = os.times()
    return t.user + t.system + t.children_user + t.children_system


def verdict(ratio, target):
    return f"{ratio:.1f}x (target {target}x: {'met' if ratio >= target else 'NOT MET'})"


def bench_disasm(build, amd64_corpus, bits):
    import capstone

    if bits == 64 and os.path.isfile(amd64_corpus) and kovrel._native.has_64bit:
        name, chunks = "amd64 corpus (64-bit)", load_corpus(amd64_corpus)
    else:
        why = "" if bits == 32 else "; no amd64 corpus or 64-bit engine in this build"
        name, bits = f"MinGW corpus (32-bit{why})", 32
        chunks = load_corpus(os.path.join(build, "corpus", "mingw_text.bin"))
    code, size = first_mib(chunks)
    md = capstone.Cs(capstone.CS_ARCH_X86, capstone.CS_MODE_64 if bits == 64 else capstone.CS_MODE_32)

    def capstone_commands():
        # disasm_lite stops at bytes it cannot decode: go on one byte further, as a listing would.
        for c in code:
            offset = 0
            while offset < len(c):
                start = offset
                for command in md.disasm_lite(c[offset:], BASE + offset):
                    offset += command[1]
                    yield command
                if offset == start:
                    offset += 1
                    yield None

    def count(commands):
        return sum(1 for _ in commands)

    ours_list, ours_count = best_of(5, lambda: [c for chunk in code for c in kovrel.disasm(chunk, bits, BASE)])
    theirs_list, theirs_count = best_of(5, lambda: list(capstone_commands()))
    ours_iter, _ = best_of(5, lambda: count(c for chunk in code for c in kovrel.disasm_iter(chunk, bits, BASE)))
    theirs_iter, _ = best_of(5, lambda: count(capstone_commands()))
    ours_count, theirs_count = len(ours_count), len(theirs_count)
    print(f"disasm, {size} bytes of the {name} in {len(code)} sections, CPU time:")
    print(f"  kovrel.disasm, a list of Command     {ours_list * 1e3:8.1f} ms  {ours_count} commands  "
          f"{ours_count / ours_list / 1e6:.2f} M/s")
    print(f"  capstone disasm_lite, list of tuples {theirs_list * 1e3:8.1f} ms  {theirs_count} commands  "
          f"{theirs_count / theirs_list / 1e6:.2f} M/s")
    print(f"  kovrel is {verdict(theirs_list / ours_list, 3)}")
    print(f"  one at a time: kovrel.disasm_iter {ours_iter * 1e3:.1f} ms, disasm_lite's generator "
          f"{theirs_iter * 1e3:.1f} ms: kovrel {theirs_iter / ours_iter:.1f}x")
    print(f"  kovrel.disasm's list against disasm_lite's generator: kovrel {theirs_iter / ours_list:.1f}x")


# Lines both assemblers read alike: Intel syntax, numbers written 0x...
# fmt: off
TEMPLATES = [
    "push {a}", "pop {a}", "mov {a}, {b}", "mov {a}, 0x{i:x}", "add {a}, 0x{s:x}", "sub {a}, 0x{s:x}",
    "xor {a}, {b}", "cmp {a}, 0x{s:x}", "mov {a}, dword ptr [{b}+0x{s:x}]", "mov dword ptr [{a}+0x{s:x}], {b}",
    "lea {a}, [{b}+{c}*4+0x{s:x}]", "test {a}, {b}", "inc {a}", "dec {a}", "shl {a}, 0x{h:x}",
    "and {a}, 0x{i:x}", "movzx {a}, byte ptr [{b}]", "imul {a}, {b}", "nop", "ret", "leave", "cdq",
]
# fmt: on
REGISTERS = ["eax", "ecx", "edx", "ebx", "ebp", "esi", "edi"]


def asm_lines(count):
    rng = random.Random(10000)
    lines = []
    for _ in range(count):
        a, b, c = (rng.choice(REGISTERS) for _ in range(3))
        lines.append(rng.choice(TEMPLATES).format(a=a, b=b, c=c, i=rng.getrandbits(32), s=rng.randrange(0x7F),
                                                  h=rng.randrange(1, 32)))
    return lines


def bench_asm(sample):
    os.environ.setdefault("PWNLIB_NOTERM", "1")
    from pwnlib.asm import asm as pwn_asm
    from pwnlib.context import context

    context.arch = "i386"
    context.log_level = "error"
    lines = asm_lines(10_000)
    text = "\n".join(lines)

    per_line_time, _ = best_of(3, lambda: [kovrel.asm(line) for line in lines])
    one_call_time, _ = best_of(3, lambda: kovrel.asm(text))
    picked = lines[:: len(lines) // sample][:sample]
    # pwntools runs an assembler and objcopy per call: its CPU time is this process's and theirs.
    start = cpu_with_children()
    theirs = [pwn_asm(line) for line in picked]
    pwn_per_call = (cpu_with_children() - start) / len(picked)
    agree = sum(kovrel.asm(line) == code for line, code in zip(picked, theirs))
    start = cpu_with_children()
    pwn_asm(text)
    pwn_one_call = cpu_with_children() - start

    print(f"asm, 10000 lines ({len(TEMPLATES)} forms, random registers and numbers), CPU time (pwntools': "
          "this process's and that of the processes it starts):")
    print(f"  kovrel.asm, a call per line          {per_line_time * 1e3:9.1f} ms  ({per_line_time / 1e4 * 1e6:.2f} us a line)")
    print(f"  pwntools asm(), a call per line      {pwn_per_call * 1e4:9.1f} s   (scaled from {len(picked)} calls, "
          f"{pwn_per_call * 1e3:.1f} ms a call; {agree}/{len(picked)} give kovrel's bytes)")
    print(f"  kovrel is {verdict(pwn_per_call * 1e4 / per_line_time, 100)}")
    print(f"  kovrel.asm, one call of all lines    {one_call_time * 1e3:9.1f} ms")
    print(f"  pwntools asm(), one call of all      {pwn_one_call * 1e3:9.1f} ms  (kovrel "
          f"{pwn_one_call / one_call_time:.1f}x faster)")


def bench_nop():
    calls = 200_000
    elapsed, _ = best_of(3, lambda: [kovrel.asm("nop") for _ in range(calls)])
    empty, _ = best_of(3, lambda: [len("nop") for _ in range(calls)])
    print(f'per call: kovrel.asm("nop") takes {(elapsed - empty) / calls * 1e6:.2f} us '
          f"({calls} calls, the loop's own cost taken off)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="the build folder (its corpus/ is read)")
    parser.add_argument("--amd64-corpus", default=None, help="amd64 corpus file (default: BUILD/corpus/amd64_libraries_text.bin)")
    parser.add_argument("--sample", type=int, default=10, help="pwntools asm() calls to time (default 10)")
    parser.add_argument("--bits", type=int, choices=[32, 64], default=64, help="the disasm corpus's mode (default 64)")
    args = parser.parse_args()
    amd64 = args.amd64_corpus or os.path.join(args.build, "corpus", "amd64_libraries_text.bin")
    print(f"kovrel engine: {kovrel.engine_path}; Python {sys.version.split()[0]}")
    bench_disasm(args.build, amd64, args.bits)
    bench_asm(max(1, args.sample))
    bench_nop()


if __name__ == "__main__":
    main()

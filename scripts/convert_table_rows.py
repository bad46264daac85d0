#!/usr/bin/env python3
"""One-off conversion of engine/instruction_table_rows.inc to explicit columns.

Reads rows of the form
    {mask, code, len, sizeBits, kind1, kind2, kind3, commandType, "mnemonic"},  // #n
and writes
    {mask, code, len, sizeBits, kind1, kind2, kind3, class, flags, element, prefix, modes, rowFlags, "mnemonic", "id"},
where the overloaded meanings move to columns of their own:
  - BitsPrivileged and BitsIoW0 become RowPrivileged and RowIo (BitsIoW0 keeps its width bit, BitsW0);
  - commandType splits into its class, its flags and the element size of packed data;
  - the mandatory prefix of the XMM-set rows, the modes (32-bit only for now), assembler-only,
    prefetch and the XMM-set rule become columns;
  - every row gets a stable id: its first name and operand kinds, the fixed opcode bytes where
    that alone is not unique.
Run it again after a merge that brought rows in the old form.
"""
import re
import sys

ROW = re.compile(r'^(\s*)\{(0x[0-9A-Fa-f]+),\s*(0x[0-9A-Fa-f]+),\s*(\d+),\s*(\w+),\s*(\w+),\s*(\w+),\s*(\w+),\s*'
                 r'([^"]+?),\s*"([^"]*)"\},?\s*(//.*)?$')

FIRST_XMM_NAME = None  # found from the "#585" marker: the rows' old index comments


def split_type(expr):
    expr = expr.strip()
    if expr.startswith('0x'):
        value = int(expr, 16)
        cls = value & 0xF0
        names = {0x00: 'ClassPlain', 0x10: 'ClassPush', 0x20: 'ClassPop', 0x30: 'ClassMmx', 0x40: 'ClassFpu',
                 0x50: 'ClassJump', 0x60: 'ClassCondJump', 0x70: 'ClassCall', 0x80: 'ClassReturn',
                 0x90: 'ClassFlagsPop', 0xA0: 'ClassIntReturn', 0xB0: 'ClassRepString', 0xC0: 'ClassHalt',
                 0xE0: 'ClassNow', 0xF0: 'ClassUnknown'}
        low = value & 0x0F
        parts = [names[cls]]
        if cls in (0x30, 0xE0):
            parts += {0: [], 1: ['ElemByte'], 2: ['ElemWord'], 4: ['ElemDword']}[low]
        else:
            if low & 1:
                parts.append('FlagExplicitSize')
            if low & 8:
                parts.append('FlagRare')
    else:
        parts = [p.strip() for p in expr.split('|')]
    cls = [p for p in parts if p.startswith('Class')]
    flags = [p for p in parts if p.startswith('Flag')]
    elem = [p for p in parts if p.startswith('Elem')]
    assert len(cls) == 1 and len(elem) <= 1 and len(cls) + len(flags) + len(elem) == len(parts), expr
    return cls[0], ' | '.join(flags) if flags else 'FlagNone', elem[0] if elem else 'ElemNone'


def first_name(mnemonic):
    name = mnemonic.split(',')[0]
    name = name.lstrip('&$')
    if ':' in name:
        name = name.split(':')[1] or name.split(':')[0]
    name = name.replace('*', '')
    return name.lower().replace(' ', '_')


def main(path):
    lines = open(path).read().split('\n')
    rows = []
    for i, line in enumerate(lines):
        m = ROW.match(line)
        if m:
            rows.append((i, m))
    ids = []
    for index, (_, m) in enumerate(rows):
        kinds = [k for k in (m.group(6), m.group(7), m.group(8)) if k != 'OpNone']
        base = first_name(m.group(10))
        if kinds:
            base += '_' + '_'.join(k[2:].lower() for k in kinds)
        ids.append(base)
    seen = {}
    for i, base in enumerate(ids):
        seen.setdefault(base, []).append(i)
    for base, where in seen.items():
        if len(where) == 1:
            continue
        for i in where:
            m = rows[i][1]
            mask, code = int(m.group(2), 16), int(m.group(3), 16)
            fixed = ''.join('%02x' % ((code >> (8 * b)) & 0xFF) for b in range(4) if (mask >> (8 * b)) & 0xFF)
            ids[i] = base + '_' + fixed
    seen = {}
    for i, name in enumerate(ids):
        seen.setdefault(name, []).append(i)
    dups = {k: v for k, v in seen.items() if len(v) > 1}
    for k, v in dups.items():  # same fixed bytes: tell by masked bytes in full
        for n, i in enumerate(v):
            m = rows[i][1]
            ids[i] = k + '_' + m.group(2)[2:].lower().lstrip('0')
    assert len(set(ids)) == len(ids), [k for k in ids if ids.count(k) > 1]

    # The old index comments place the ranges the old constants named.
    first_xmm, first_asm_only, last_asm_only, decoder_reached = 585, 527, 584, {579}
    out = list(lines)
    for position, (i, m) in enumerate(rows):
        n = int(re.search(r'#(\d+)', m.group(11)).group(1))
        assert n == position, 'rows out of their old order: ' + m.group(11)
        indent, mask, code, length, bits, k1, k2, k3, ctype, mnemonic, _ = m.groups()
        cls, flags, elem = split_type(ctype)
        row_flags = []
        if bits == 'BitsPrivileged':
            bits, row_flags = 'BitsNone', row_flags + ['RowPrivileged']
        elif bits == 'BitsIoW0':
            bits, row_flags = 'BitsW0', row_flags + ['RowIo']
        if first_asm_only <= n <= last_asm_only and n not in decoder_reached:
            row_flags.append('RowAssemblerOnly')
        if cls == 'ClassMmx' and k1 == 'OpMemQword' and k2 == 'OpNone':
            row_flags.append('RowPrefetch')
        prefix = '0'
        if n >= first_xmm:
            row_flags.append('RowXmmSet')
            first = int(code, 16) & 0xFF
            if int(mask, 16) & 0xFF == 0xFF and first in (0x66, 0xF2, 0xF3):
                prefix = '0x%02X' % first
        rf = ' | '.join(row_flags) if row_flags else 'RowNone'
        cells = [mask + ',', code + ',', length + ',', bits + ',', k1 + ',', k2 + ',', k3 + ',', cls + ',',
                 flags + ',', elem + ',', prefix + ',', 'M32,', rf + ',', '"%s",' % mnemonic, '"%s"},' % ids[position]]
        widths = [11, 11, 2, 15, 17, 14, 13, 15, 33, 10, 5, 4, 37, 18, 0]
        text = indent + '{' + ''.join(c.ljust(w + 1) if w else c for c, w in zip(cells, widths))
        out[i] = text.rstrip()
    header = [n for n, line in enumerate(out) if line.startswith('//   matchMask')]
    for n in header:
        out[n] = ('//   matchMask   matchCode   len sizeBits        operandKinds                                 '
                  'class           typeFlags                         element   pfx   modes rowFlags'
                  '                             mnemonic           id')
    open(path, 'w').write('\n'.join(out))


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'engine/instruction_table_rows.inc')

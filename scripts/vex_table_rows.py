#!/usr/bin/env python3
"""Writes the rows of the VEX sets and of the legacy crypto and ADX commands at the end of
engine/instruction_table_rows.inc, from the compact lists below.

Everything from the marker line FIRST_MARK to the end of the file is replaced, so the script
can be run again after editing the lists. One list entry gives one row per L it names.

Operand letters (after the manuals' opcode-map notation):
  V  XMM/YMM register in reg, by L     Vx, Vy  always XMM, always YMM
  H  XMM/YMM register in VEX.vvvv      Hx, Hy
  W  XMM/YMM register or memory by L   Wx, Wy; Wss/Wsd: XMM or a 32/64-bit float;
     Wd/Wq/Ww/Wb: XMM or 4/8/2/1 bytes; Wh: half the vector (XMM or m64 at L0, XMM or m128 at
     L1); Wqr: a quarter; We: an eighth
  U  XMM/YMM register in r/m (no memory)   Ux
  M  memory by L: 16 or 32 bytes        Mx, Mq (8 bytes), Md (4 bytes)
  Gd, Gq  32/64-bit register in reg;  Ed, Eq  32/64-bit register or memory;
  Eb, Ew  32-bit register or 1/2-byte memory
  Gy, Ey, By  general register in reg, r/m, VEX.vvvv sized by VEX.W
  Ib  imm8;  L  XMM/YMM register in imm8[7:4];  X0  the hidden XMM0;  Di  the hidden [EDI]
  Id, Iq  gather memory (VSIB) of 4- or 8-byte elements with 32-bit indices (XMM index, YMM for
     Id at L1); Jq  8-byte elements with 64-bit indices (XMM, YMM at L1); 64-bit indices of
     4-byte elements take Id
"""
import re
import sys

INC = 'engine/instruction_table_rows.inc'
FIRST_MARK = '    // Crypto and ADX commands of the legacy encodings'
VEX_MARK = '    // The VEX rows'

KIND = {
    ('V', 0): 'OpXmmReg', ('V', 1): 'OpYmmReg', ('Vx', 0): 'OpXmmReg', ('Vx', 1): 'OpXmmReg',
    ('Vy', 1): 'OpYmmReg',
    ('H', 0): 'OpXmmVvvv', ('H', 1): 'OpYmmVvvv', ('Hx', 0): 'OpXmmVvvv', ('Hy', 1): 'OpYmmVvvv',
    ('W', 0): 'OpXmmRm', ('W', 1): 'OpYmmRm', ('Wx', 0): 'OpXmmRm', ('Wx', 1): 'OpXmmRm', ('Wy', 1): 'OpYmmRm',
    ('Wss', 0): 'OpXmmRmF32', ('Wss', 1): 'OpXmmRmF32', ('Wsd', 0): 'OpXmmRmF64', ('Wsd', 1): 'OpXmmRmF64',
    ('Wd', 0): 'OpXmmRm32', ('Wd', 1): 'OpXmmRm32', ('Wq', 0): 'OpXmmRm64', ('Wq', 1): 'OpXmmRm64',
    ('Ww', 0): 'OpXmmRm16', ('Ww', 1): 'OpXmmRm16', ('Wb', 0): 'OpXmmRm8', ('Wb', 1): 'OpXmmRm8',
    ('Wh', 0): 'OpXmmRm64', ('Wh', 1): 'OpXmmRm', ('Wqr', 0): 'OpXmmRm32', ('Wqr', 1): 'OpXmmRm64',
    ('We', 0): 'OpXmmRm16', ('We', 1): 'OpXmmRm32',
    ('U', 0): 'OpXmmRegRm', ('U', 1): 'OpYmmRegRm', ('Ux', 0): 'OpXmmRegRm',
    ('M', 0): 'OpMemXmm', ('M', 1): 'OpMemYmm', ('Mx', 0): 'OpMemXmm', ('Mx', 1): 'OpMemXmm',
    ('Mq', 0): 'OpMemQword', ('Md', 0): 'OpMemInt32',
    ('Gd', 0): 'OpReg32', ('Gd', 1): 'OpReg32', ('Gq', 0): 'OpReg64', ('Ed', 0): 'OpRm32', ('Eq', 0): 'OpRm64',
    ('Eb', 0): 'OpR32M8', ('Ew', 0): 'OpR32M16',
    ('Gy', 0): 'OpVexReg', ('Ey', 0): 'OpVexRm', ('By', 0): 'OpVexVvvv',
    ('Ib', 0): 'OpImm8', ('Ib', 1): 'OpImm8', ('L', 0): 'OpXmmIs4', ('L', 1): 'OpYmmIs4',
    ('X0', 0): 'OpHidXmm0', ('Di', 0): 'OpHidEdi',
    ('Id', 0): 'OpVsibX32', ('Id', 1): 'OpVsibY32', ('Iq', 0): 'OpVsibX64', ('Iq', 1): 'OpVsibX64',
    ('Jq', 0): 'OpVsibX64', ('Jq', 1): 'OpVsibY64',
}

PP = {'': 'VexNp', '66': 'Vex66', 'F3': 'VexF3', 'F2': 'VexF2'}
MAP = {'0F': 'Vex0F', '0F38': 'Vex0F38', '0F3A': 'Vex0F3A'}

# name, pp, map, opcode, W (W0 W1 WIG W0i), L ('both', 'L0', 'L1', 'LIG'), operands, element, options
# options: '/n' fixes ModRM.reg, 'r' fixes mod to 11 (a register form before a memory form),
# 'M64' only in 64-bit code, 'gpr' a general-register command (ClassPlain)
VEX = []


def v(name, pp, mp, op, w, l, ops, elem='ElemNone', opts=''):
    VEX.append((name, pp, mp, op, w, l, ops, elem, opts))


def packed(base, op, ops='V,H,W', pd=True, mp='0F', ps_pp='', pd_pp='66', w='WIG'):
    v('V' + base + 'PS', ps_pp, mp, op, w, 'both', ops, 'ElemDword')
    if pd:
        v('V' + base + 'PD', pd_pp, mp, op, w, 'both', ops)


def arith(base, op):
    packed(base, op)
    v('V' + base + 'SS', 'F3', '0F', op, 'WIG', 'LIG', 'Vx,Hx,Wss')
    v('V' + base + 'SD', 'F2', '0F', op, 'WIG', 'LIG', 'Vx,Hx,Wsd')


def vint(name, op, ops='V,H,W', mp='0F', w='WIG', l='both', elem='ElemNone', opts=''):
    v(name, '66', mp, op, w, l, ops, elem, opts)


# Map 0F
packed('MOVU', 0x10, 'V,W')
v('VMOVSS', 'F3', '0F', 0x10, 'WIG', 'LIG', 'Vx,Hx,Ux', opts='r')
v('VMOVSS', 'F3', '0F', 0x10, 'WIG', 'LIG', 'Vx,Wss')
v('VMOVSD', 'F2', '0F', 0x10, 'WIG', 'LIG', 'Vx,Hx,Ux', opts='r')
v('VMOVSD', 'F2', '0F', 0x10, 'WIG', 'LIG', 'Vx,Wsd')
packed('MOVU', 0x11, 'W,V')
v('VMOVSS', 'F3', '0F', 0x11, 'WIG', 'LIG', 'Ux,Hx,Vx', opts='r')
v('VMOVSS', 'F3', '0F', 0x11, 'WIG', 'LIG', 'Wss,Vx')
v('VMOVSD', 'F2', '0F', 0x11, 'WIG', 'LIG', 'Ux,Hx,Vx', opts='r')
v('VMOVSD', 'F2', '0F', 0x11, 'WIG', 'LIG', 'Wsd,Vx')
v('VMOVHLPS', '', '0F', 0x12, 'WIG', 'L0', 'Vx,Hx,Ux', 'ElemDword', 'r')
v('VMOVLPS', '', '0F', 0x12, 'WIG', 'L0', 'Vx,Hx,Mq', 'ElemDword')
v('VMOVLPD', '66', '0F', 0x12, 'WIG', 'L0', 'Vx,Hx,Mq')
v('VMOVSLDUP', 'F3', '0F', 0x12, 'WIG', 'both', 'V,W')
v('VMOVDDUP', 'F2', '0F', 0x12, 'WIG', 'L0', 'Vx,Wsd')
v('VMOVDDUP', 'F2', '0F', 0x12, 'WIG', 'L1', 'Vy,Wy')
v('VMOVLPS', '', '0F', 0x13, 'WIG', 'L0', 'Mq,Vx', 'ElemDword')
v('VMOVLPD', '66', '0F', 0x13, 'WIG', 'L0', 'Mq,Vx')
packed('UNPCKL', 0x14)
packed('UNPCKH', 0x15)
v('VMOVLHPS', '', '0F', 0x16, 'WIG', 'L0', 'Vx,Hx,Ux', 'ElemDword', 'r')
v('VMOVHPS', '', '0F', 0x16, 'WIG', 'L0', 'Vx,Hx,Mq', 'ElemDword')
v('VMOVHPD', '66', '0F', 0x16, 'WIG', 'L0', 'Vx,Hx,Mq')
v('VMOVSHDUP', 'F3', '0F', 0x16, 'WIG', 'both', 'V,W')
v('VMOVHPS', '', '0F', 0x17, 'WIG', 'L0', 'Mq,Vx', 'ElemDword')
v('VMOVHPD', '66', '0F', 0x17, 'WIG', 'L0', 'Mq,Vx')
packed('MOVA', 0x28, 'V,W')
packed('MOVA', 0x29, 'W,V')
for n, pp in (('SS', 'F3'), ('SD', 'F2')):
    v('VCVTSI2' + n, pp, '0F', 0x2A, 'W0i', 'LIG', 'Vx,Hx,Ed')
    v('VCVTSI2' + n, pp, '0F', 0x2A, 'W1', 'LIG', 'Vx,Hx,Eq', opts='M64')
    w = 'Wss' if n == 'SS' else 'Wsd'
    v('VCVTT' + n + '2SI', pp, '0F', 0x2C, 'W0i', 'LIG', 'Gd,' + w)
    v('VCVTT' + n + '2SI', pp, '0F', 0x2C, 'W1', 'LIG', 'Gq,' + w, opts='M64')
    v('VCVT' + n + '2SI', pp, '0F', 0x2D, 'W0i', 'LIG', 'Gd,' + w)
    v('VCVT' + n + '2SI', pp, '0F', 0x2D, 'W1', 'LIG', 'Gq,' + w, opts='M64')
packed('MOVNT', 0x2B, 'M,V')
v('VUCOMISS', '', '0F', 0x2E, 'WIG', 'LIG', 'Vx,Wss')
v('VUCOMISD', '66', '0F', 0x2E, 'WIG', 'LIG', 'Vx,Wsd')
v('VCOMISS', '', '0F', 0x2F, 'WIG', 'LIG', 'Vx,Wss')
v('VCOMISD', '66', '0F', 0x2F, 'WIG', 'LIG', 'Vx,Wsd')
packed('MOVMSK', 0x50, 'Gd,U')
packed('SQRT', 0x51, 'V,W')
v('VSQRTSS', 'F3', '0F', 0x51, 'WIG', 'LIG', 'Vx,Hx,Wss')
v('VSQRTSD', 'F2', '0F', 0x51, 'WIG', 'LIG', 'Vx,Hx,Wsd')
v('VRSQRTPS', '', '0F', 0x52, 'WIG', 'both', 'V,W', 'ElemDword')
v('VRSQRTSS', 'F3', '0F', 0x52, 'WIG', 'LIG', 'Vx,Hx,Wss')
v('VRCPPS', '', '0F', 0x53, 'WIG', 'both', 'V,W', 'ElemDword')
v('VRCPSS', 'F3', '0F', 0x53, 'WIG', 'LIG', 'Vx,Hx,Wss')
packed('AND', 0x54)
packed('ANDN', 0x55)
packed('OR', 0x56)
packed('XOR', 0x57)
arith('ADD', 0x58)
arith('MUL', 0x59)
v('VCVTPS2PD', '', '0F', 0x5A, 'WIG', 'L0', 'Vx,Wq')
v('VCVTPS2PD', '', '0F', 0x5A, 'WIG', 'L1', 'Vy,Wx')
v('VCVTPD2PS', '66', '0F', 0x5A, 'WIG', 'L0', 'Vx,Wx')
v('VCVTPD2PS', '66', '0F', 0x5A, 'WIG', 'L1', 'Vx,Wy')
v('VCVTSS2SD', 'F3', '0F', 0x5A, 'WIG', 'LIG', 'Vx,Hx,Wss')
v('VCVTSD2SS', 'F2', '0F', 0x5A, 'WIG', 'LIG', 'Vx,Hx,Wsd')
v('VCVTDQ2PS', '', '0F', 0x5B, 'WIG', 'both', 'V,W')
v('VCVTPS2DQ', '66', '0F', 0x5B, 'WIG', 'both', 'V,W')
v('VCVTTPS2DQ', 'F3', '0F', 0x5B, 'WIG', 'both', 'V,W')
arith('SUB', 0x5C)
arith('MIN', 0x5D)
arith('DIV', 0x5E)
arith('MAX', 0x5F)
for i, n in enumerate(['VPUNPCKLBW', 'VPUNPCKLWD', 'VPUNPCKLDQ', 'VPACKSSWB', 'VPCMPGTB', 'VPCMPGTW', 'VPCMPGTD',
                       'VPACKUSWB', 'VPUNPCKHBW', 'VPUNPCKHWD', 'VPUNPCKHDQ', 'VPACKSSDW', 'VPUNPCKLQDQ',
                       'VPUNPCKHQDQ']):
    vint(n, 0x60 + i)
v('VMOVD', '66', '0F', 0x6E, 'W0i', 'L0', 'Vx,Ed')
v('VMOVQ', '66', '0F', 0x6E, 'W1', 'L0', 'Vx,Eq', opts='M64')
vint('VMOVDQA', 0x6F, 'V,W')
v('VMOVDQU', 'F3', '0F', 0x6F, 'WIG', 'both', 'V,W')
vint('VPSHUFD', 0x70, 'V,W,Ib')
v('VPSHUFHW', 'F3', '0F', 0x70, 'WIG', 'both', 'V,W,Ib')
v('VPSHUFLW', 'F2', '0F', 0x70, 'WIG', 'both', 'V,W,Ib')
for op, group in ((0x71, ((2, 'VPSRLW'), (4, 'VPSRAW'), (6, 'VPSLLW'))),
                  (0x72, ((2, 'VPSRLD'), (4, 'VPSRAD'), (6, 'VPSLLD'))),
                  (0x73, ((2, 'VPSRLQ'), (3, 'VPSRLDQ'), (6, 'VPSLLQ'), (7, 'VPSLLDQ')))):
    for ext, n in group:
        vint(n, op, 'H,U,Ib', opts='/%d' % ext)
vint('VPCMPEQB', 0x74)
vint('VPCMPEQW', 0x75)
vint('VPCMPEQD', 0x76)
v('VZEROUPPER', '', '0F', 0x77, 'WIG', 'L0', '')
v('VZEROALL', '', '0F', 0x77, 'WIG', 'L1', '')
vint('VHADDPD', 0x7C)
v('VHADDPS', 'F2', '0F', 0x7C, 'WIG', 'both', 'V,H,W', 'ElemDword')
vint('VHSUBPD', 0x7D)
v('VHSUBPS', 'F2', '0F', 0x7D, 'WIG', 'both', 'V,H,W', 'ElemDword')
v('VMOVD', '66', '0F', 0x7E, 'W0i', 'L0', 'Ed,Vx')
v('VMOVQ', '66', '0F', 0x7E, 'W1', 'L0', 'Eq,Vx', opts='M64')
v('VMOVQ', 'F3', '0F', 0x7E, 'WIG', 'L0', 'Vx,Wq')
vint('VMOVDQA', 0x7F, 'W,V')
v('VMOVDQU', 'F3', '0F', 0x7F, 'WIG', 'both', 'W,V')
v('VLDMXCSR', '', '0F', 0xAE, 'WIG', 'L0', 'Md', opts='/2')
v('VSTMXCSR', '', '0F', 0xAE, 'WIG', 'L0', 'Md', opts='/3')
packed('CMP', 0xC2, 'V,H,W,Ib')
v('VCMPSS', 'F3', '0F', 0xC2, 'WIG', 'LIG', 'Vx,Hx,Wss,Ib')
v('VCMPSD', 'F2', '0F', 0xC2, 'WIG', 'LIG', 'Vx,Hx,Wsd,Ib')
vint('VPINSRW', 0xC4, 'Vx,Hx,Ew,Ib', l='L0', elem='ElemWord')
vint('VPEXTRW', 0xC5, 'Gd,Ux,Ib', l='L0', elem='ElemWord')
packed('SHUF', 0xC6, 'V,H,W,Ib')
vint('VADDSUBPD', 0xD0)
v('VADDSUBPS', 'F2', '0F', 0xD0, 'WIG', 'both', 'V,H,W', 'ElemDword')
for op, n in ((0xD1, 'VPSRLW'), (0xD2, 'VPSRLD'), (0xD3, 'VPSRLQ'), (0xE1, 'VPSRAW'), (0xE2, 'VPSRAD'),
              (0xF1, 'VPSLLW'), (0xF2, 'VPSLLD'), (0xF3, 'VPSLLQ')):
    vint(n, op, 'V,H,Wx')
vint('VPADDQ', 0xD4)
vint('VPMULLW', 0xD5)
vint('VMOVQ', 0xD6, 'Wq,Vx', l='L0')
vint('VPMOVMSKB', 0xD7, 'Gd,U', elem='ElemByte')
for op, n in ((0xD8, 'VPSUBUSB'), (0xD9, 'VPSUBUSW'), (0xDA, 'VPMINUB'), (0xDB, 'VPAND'), (0xDC, 'VPADDUSB'),
              (0xDD, 'VPADDUSW'), (0xDE, 'VPMAXUB'), (0xDF, 'VPANDN'), (0xE0, 'VPAVGB'), (0xE3, 'VPAVGW'),
              (0xE4, 'VPMULHUW'), (0xE5, 'VPMULHW')):
    vint(n, op)
vint('VCVTTPD2DQ', 0xE6, 'Vx,Wx', l='L0')
vint('VCVTTPD2DQ', 0xE6, 'Vx,Wy', l='L1')
v('VCVTDQ2PD', 'F3', '0F', 0xE6, 'WIG', 'L0', 'Vx,Wq')
v('VCVTDQ2PD', 'F3', '0F', 0xE6, 'WIG', 'L1', 'Vy,Wx')
v('VCVTPD2DQ', 'F2', '0F', 0xE6, 'WIG', 'L0', 'Vx,Wx')
v('VCVTPD2DQ', 'F2', '0F', 0xE6, 'WIG', 'L1', 'Vx,Wy')
vint('VMOVNTDQ', 0xE7, 'M,V')
for op, n in ((0xE8, 'VPSUBSB'), (0xE9, 'VPSUBSW'), (0xEA, 'VPMINSW'), (0xEB, 'VPOR'), (0xEC, 'VPADDSB'),
              (0xED, 'VPADDSW'), (0xEE, 'VPMAXSW'), (0xEF, 'VPXOR')):
    vint(n, op)
v('VLDDQU', 'F2', '0F', 0xF0, 'WIG', 'both', 'V,M')
for op, n in ((0xF4, 'VPMULUDQ'), (0xF5, 'VPMADDWD'), (0xF6, 'VPSADBW'), (0xF8, 'VPSUBB'), (0xF9, 'VPSUBW'),
              (0xFA, 'VPSUBD'), (0xFB, 'VPSUBQ'), (0xFC, 'VPADDB'), (0xFD, 'VPADDW'), (0xFE, 'VPADDD')):
    vint(n, op)
vint('VMASKMOVDQU', 0xF7, 'Vx,Ux,Di', l='L0')

# Map 0F 38
for i, n in enumerate(['VPSHUFB', 'VPHADDW', 'VPHADDD', 'VPHADDSW', 'VPMADDUBSW', 'VPHSUBW', 'VPHSUBD', 'VPHSUBSW',
                       'VPSIGNB', 'VPSIGNW', 'VPSIGND', 'VPMULHRSW']):
    vint(n, i, mp='0F38')
vint('VPERMILPS', 0x0C, mp='0F38', w='W0', elem='ElemDword')
vint('VPERMILPD', 0x0D, mp='0F38', w='W0')
vint('VTESTPS', 0x0E, 'V,W', mp='0F38', w='W0', elem='ElemDword')
vint('VTESTPD', 0x0F, 'V,W', mp='0F38', w='W0')
vint('VCVTPH2PS', 0x13, 'Vx,Wq', mp='0F38', w='W0', l='L0')
vint('VCVTPH2PS', 0x13, 'Vy,Wx', mp='0F38', w='W0', l='L1')
vint('VPERMPS', 0x16, 'Vy,Hy,Wy', mp='0F38', w='W0', l='L1', elem='ElemDword')
vint('VPTEST', 0x17, 'V,W', mp='0F38')
vint('VBROADCASTSS', 0x18, 'V,Wss', mp='0F38', w='W0', elem='ElemDword')
vint('VBROADCASTSD', 0x19, 'Vy,Wsd', mp='0F38', w='W0', l='L1')
vint('VBROADCASTF128', 0x1A, 'Vy,Mx', mp='0F38', w='W0', l='L1')
vint('VPABSB', 0x1C, 'V,W', mp='0F38')
vint('VPABSW', 0x1D, 'V,W', mp='0F38')
vint('VPABSD', 0x1E, 'V,W', mp='0F38')
for base, sign in ((0x20, 'SX'), (0x30, 'ZX')):
    for i, (n, form) in enumerate((('BW', 'Wh'), ('BD', 'Wqr'), ('BQ', 'We'), ('WD', 'Wh'), ('WQ', 'Wqr'),
                                   ('DQ', 'Wh'))):
        vint('VPMOV' + sign + n, base + i, 'V,' + form, mp='0F38')
vint('VPMULDQ', 0x28, mp='0F38')
vint('VPCMPEQQ', 0x29, mp='0F38')
vint('VMOVNTDQA', 0x2A, 'V,M', mp='0F38')
vint('VPACKUSDW', 0x2B, mp='0F38')
vint('VMASKMOVPS', 0x2C, 'V,H,M', mp='0F38', w='W0', elem='ElemDword')
vint('VMASKMOVPD', 0x2D, 'V,H,M', mp='0F38', w='W0')
vint('VMASKMOVPS', 0x2E, 'M,H,V', mp='0F38', w='W0', elem='ElemDword')
vint('VMASKMOVPD', 0x2F, 'M,H,V', mp='0F38', w='W0')
vint('VPERMD', 0x36, 'Vy,Hy,Wy', mp='0F38', w='W0', l='L1')
for i, n in enumerate(['VPCMPGTQ', 'VPMINSB', 'VPMINSD', 'VPMINUW', 'VPMINUD', 'VPMAXSB', 'VPMAXSD', 'VPMAXUW',
                       'VPMAXUD', 'VPMULLD']):
    vint(n, 0x37 + i, mp='0F38')
vint('VPHMINPOSUW', 0x41, 'Vx,Wx', mp='0F38', l='L0')
vint('VPSRLVD', 0x45, mp='0F38', w='W0')
vint('VPSRLVQ', 0x45, mp='0F38', w='W1')
vint('VPSRAVD', 0x46, mp='0F38', w='W0')
vint('VPSLLVD', 0x47, mp='0F38', w='W0')
vint('VPSLLVQ', 0x47, mp='0F38', w='W1')
for op, base in ((0x90, 'VPGATHER'), (0x92, 'VGATHER')):
    fp = base == 'VGATHER'
    vint(base + ('DPS' if fp else 'DD'), op, 'V,Id,H', mp='0F38', w='W0', elem='ElemDword' if fp else 'ElemNone')
    vint(base + ('DPD' if fp else 'DQ'), op, 'V,Iq,H', mp='0F38', w='W1')
    vint(base + ('QPS' if fp else 'QD'), op + 1, 'Vx,Id,Hx', mp='0F38', w='W0', elem='ElemDword' if fp else 'ElemNone')
    vint(base + ('QPD' if fp else 'QQ'), op + 1, 'V,Jq,H', mp='0F38', w='W1')
vint('VPBROADCASTD', 0x58, 'V,Wd', mp='0F38', w='W0')
vint('VPBROADCASTQ', 0x59, 'V,Wq', mp='0F38', w='W0')
vint('VBROADCASTI128', 0x5A, 'Vy,Mx', mp='0F38', w='W0', l='L1')
vint('VPBROADCASTB', 0x78, 'V,Wb', mp='0F38', w='W0')
vint('VPBROADCASTW', 0x79, 'V,Ww', mp='0F38', w='W0')
vint('VPMASKMOVD', 0x8C, 'V,H,M', mp='0F38', w='W0')
vint('VPMASKMOVQ', 0x8C, 'V,H,M', mp='0F38', w='W1')
vint('VPMASKMOVD', 0x8E, 'M,H,V', mp='0F38', w='W0')
vint('VPMASKMOVQ', 0x8E, 'M,H,V', mp='0F38', w='W1')
for base, order in ((0x96, '132'), (0xA6, '213'), (0xB6, '231')):
    names = [('FMADDSUB', 'P'), ('FMSUBADD', 'P'), ('FMADD', 'P'), ('FMADD', 'S'), ('FMSUB', 'P'), ('FMSUB', 'S'),
             ('FNMADD', 'P'), ('FNMADD', 'S'), ('FNMSUB', 'P'), ('FNMSUB', 'S')]
    for i, (n, kind) in enumerate(names):
        if base == 0x96 and i >= 2:
            op = 0x98 + i - 2
        else:
            op = base + i
        for w, s in (('W0', 'S'), ('W1', 'D')):
            if kind == 'P':
                vint('V%s%sP%s' % (n, order, s), op, mp='0F38', w=w, elem='ElemDword' if s == 'S' else 'ElemNone')
            else:
                vint('V%s%sS%s' % (n, order, s), op, 'Vx,Hx,' + ('Wss' if s == 'S' else 'Wsd'), mp='0F38', w=w,
                     l='LIG')
vint('VAESIMC', 0xDB, 'Vx,Wx', mp='0F38', l='L0')
for i, n in enumerate(['VAESENC', 'VAESENCLAST', 'VAESDEC', 'VAESDECLAST']):
    vint(n, 0xDC + i, 'Vx,Hx,Wx', mp='0F38', l='L0')
# BMI1, BMI2
v('ANDN', '', '0F38', 0xF2, 'WIG', 'L0', 'Gy,By,Ey', opts='gpr')
v('BLSR', '', '0F38', 0xF3, 'WIG', 'L0', 'By,Ey', opts='gpr /1')
v('BLSMSK', '', '0F38', 0xF3, 'WIG', 'L0', 'By,Ey', opts='gpr /2')
v('BLSI', '', '0F38', 0xF3, 'WIG', 'L0', 'By,Ey', opts='gpr /3')
v('BZHI', '', '0F38', 0xF5, 'WIG', 'L0', 'Gy,Ey,By', opts='gpr')
v('PEXT', 'F3', '0F38', 0xF5, 'WIG', 'L0', 'Gy,By,Ey', opts='gpr')
v('PDEP', 'F2', '0F38', 0xF5, 'WIG', 'L0', 'Gy,By,Ey', opts='gpr')
v('MULX', 'F2', '0F38', 0xF6, 'WIG', 'L0', 'Gy,By,Ey', opts='gpr')
v('BEXTR', '', '0F38', 0xF7, 'WIG', 'L0', 'Gy,Ey,By', opts='gpr')
v('SHLX', '66', '0F38', 0xF7, 'WIG', 'L0', 'Gy,Ey,By', opts='gpr')
v('SARX', 'F3', '0F38', 0xF7, 'WIG', 'L0', 'Gy,Ey,By', opts='gpr')
v('SHRX', 'F2', '0F38', 0xF7, 'WIG', 'L0', 'Gy,Ey,By', opts='gpr')

# Map 0F 3A
vint('VPERMQ', 0x00, 'Vy,Wy,Ib', mp='0F3A', w='W1', l='L1')
vint('VPERMPD', 0x01, 'Vy,Wy,Ib', mp='0F3A', w='W1', l='L1')
vint('VPBLENDD', 0x02, 'V,H,W,Ib', mp='0F3A', w='W0')
vint('VPERMILPS', 0x04, 'V,W,Ib', mp='0F3A', w='W0', elem='ElemDword')
vint('VPERMILPD', 0x05, 'V,W,Ib', mp='0F3A', w='W0')
vint('VPERM2F128', 0x06, 'Vy,Hy,Wy,Ib', mp='0F3A', w='W0', l='L1')
vint('VROUNDPS', 0x08, 'V,W,Ib', mp='0F3A', elem='ElemDword')
vint('VROUNDPD', 0x09, 'V,W,Ib', mp='0F3A')
vint('VROUNDSS', 0x0A, 'Vx,Hx,Wss,Ib', mp='0F3A', l='LIG')
vint('VROUNDSD', 0x0B, 'Vx,Hx,Wsd,Ib', mp='0F3A', l='LIG')
vint('VBLENDPS', 0x0C, 'V,H,W,Ib', mp='0F3A', elem='ElemDword')
vint('VBLENDPD', 0x0D, 'V,H,W,Ib', mp='0F3A')
vint('VPBLENDW', 0x0E, 'V,H,W,Ib', mp='0F3A')
vint('VPALIGNR', 0x0F, 'V,H,W,Ib', mp='0F3A')
vint('VPEXTRB', 0x14, 'Eb,Vx,Ib', mp='0F3A', l='L0', elem='ElemByte')
vint('VPEXTRW', 0x15, 'Ew,Vx,Ib', mp='0F3A', l='L0', elem='ElemWord')
vint('VPEXTRD', 0x16, 'Ed,Vx,Ib', mp='0F3A', w='W0i', l='L0', elem='ElemDword')
vint('VPEXTRQ', 0x16, 'Eq,Vx,Ib', mp='0F3A', w='W1', l='L0', opts='M64')
vint('VEXTRACTPS', 0x17, 'Ed,Vx,Ib', mp='0F3A', l='L0', elem='ElemDword')
vint('VINSERTF128', 0x18, 'Vy,Hy,Wx,Ib', mp='0F3A', w='W0', l='L1')
vint('VEXTRACTF128', 0x19, 'Wx,Vy,Ib', mp='0F3A', w='W0', l='L1')
vint('VCVTPS2PH', 0x1D, 'Wq,Vx,Ib', mp='0F3A', w='W0', l='L0')
vint('VCVTPS2PH', 0x1D, 'Wx,Vy,Ib', mp='0F3A', w='W0', l='L1')
vint('VPINSRB', 0x20, 'Vx,Hx,Eb,Ib', mp='0F3A', l='L0', elem='ElemByte')
vint('VINSERTPS', 0x21, 'Vx,Hx,Wss,Ib', mp='0F3A', l='L0', elem='ElemDword')
vint('VPINSRD', 0x22, 'Vx,Hx,Ed,Ib', mp='0F3A', w='W0i', l='L0', elem='ElemDword')
vint('VPINSRQ', 0x22, 'Vx,Hx,Eq,Ib', mp='0F3A', w='W1', l='L0', opts='M64')
vint('VINSERTI128', 0x38, 'Vy,Hy,Wx,Ib', mp='0F3A', w='W0', l='L1')
vint('VEXTRACTI128', 0x39, 'Wx,Vy,Ib', mp='0F3A', w='W0', l='L1')
vint('VDPPS', 0x40, 'V,H,W,Ib', mp='0F3A', elem='ElemDword')
vint('VDPPD', 0x41, 'Vx,Hx,Wx,Ib', mp='0F3A', l='L0')
vint('VMPSADBW', 0x42, 'V,H,W,Ib', mp='0F3A')
vint('VPCLMULQDQ', 0x44, 'Vx,Hx,Wx,Ib', mp='0F3A', l='L0')
vint('VPERM2I128', 0x46, 'Vy,Hy,Wy,Ib', mp='0F3A', w='W0', l='L1')
vint('VBLENDVPS', 0x4A, 'V,H,W,L', mp='0F3A', w='W0', elem='ElemDword')
vint('VBLENDVPD', 0x4B, 'V,H,W,L', mp='0F3A', w='W0')
vint('VPBLENDVB', 0x4C, 'V,H,W,L', mp='0F3A', w='W0')
for i, n in enumerate(['VPCMPESTRM', 'VPCMPESTRI', 'VPCMPISTRM', 'VPCMPISTRI']):
    vint(n, 0x60 + i, 'Vx,Wx,Ib', mp='0F3A', l='L0')
vint('VAESKEYGENASSIST', 0xDF, 'Vx,Wx,Ib', mp='0F3A', l='L0')
v('RORX', 'F2', '0F3A', 0xF0, 'WIG', 'L0', 'Gy,Ey,Ib', opts='gpr')

# Legacy encodings: prefix, escape bytes, opcode, operands, name, element
LEGACY = [
    ('66', '0F38', 0xDB, 'Vx,Wx', 'AESIMC'),
    ('66', '0F38', 0xDC, 'Vx,Wx', 'AESENC'),
    ('66', '0F38', 0xDD, 'Vx,Wx', 'AESENCLAST'),
    ('66', '0F38', 0xDE, 'Vx,Wx', 'AESDEC'),
    ('66', '0F38', 0xDF, 'Vx,Wx', 'AESDECLAST'),
    ('66', '0F3A', 0xDF, 'Vx,Wx,Ib', 'AESKEYGENASSIST'),
    ('66', '0F3A', 0x44, 'Vx,Wx,Ib', 'PCLMULQDQ'),
    ('', '0F38', 0xC8, 'Vx,Wx', 'SHA1NEXTE'),
    ('', '0F38', 0xC9, 'Vx,Wx', 'SHA1MSG1'),
    ('', '0F38', 0xCA, 'Vx,Wx', 'SHA1MSG2'),
    ('', '0F38', 0xCB, 'Vx,Wx,X0', 'SHA256RNDS2'),
    ('', '0F38', 0xCC, 'Vx,Wx', 'SHA256MSG1'),
    ('', '0F38', 0xCD, 'Vx,Wx', 'SHA256MSG2'),
    ('', '0F3A', 0xCC, 'Vx,Wx,Ib', 'SHA1RNDS4'),
    ('66', '0F38', 0xF6, 'Gd,Ed', 'ADCX'),
    ('F3', '0F38', 0xF6, 'Gd,Ed', 'ADOX'),
]


def kinds_of(ops, l):
    out = []
    for o in ops.split(',') if ops else []:
        key = (o, l) if (o, l) in KIND else (o, 0)
        out.append(KIND[key])
    assert len(out) <= 4, ops
    return out + ['OpNone'] * (4 - len(out))


def row_id(name, kinds, used):
    base = '_'.join([name.lower()] + [k[2:].lower() for k in kinds if k != 'OpNone'])
    rid = base
    n = 2
    while rid in used:
        rid = '%s_%d' % (base, n)
        n += 1
    used.add(rid)
    return rid


def vex_rows(used):
    rows = []
    for name, pp, mp, op, w, l, ops, elem, opts in VEX:
        opts = opts.split()
        ls = [0, 1] if l == 'both' else [0] if l in ('L0', 'LIG') else [1]
        for li in ls:
            kinds = kinds_of(ops, li)
            mask, code = 0xFF, op
            for o in opts:
                if o.startswith('/'):
                    mask |= 0x3800
                    code |= int(o[1:]) << 11
            if 'r' in opts or any(o.startswith('U') for o in ops.split(',') if o) and '/' in ''.join(opts):
                mask |= 0xC000
                code |= 0xC000
            lbits = 'VexLIG' if l == 'LIG' else 'VexL%d' % li
            wbits = {'W0': 'VexW0', 'W1': 'VexW1', 'WIG': 'VexWIG', 'W0i': 'VexW0|VexW32Ignored'}[w]
            vex = '%s|%s|%s|%s' % (MAP[mp], PP[pp], lbits, wbits)
            gpr = 'gpr' in opts
            cls = 'ClassPlain' if gpr else 'ClassMmx'
            flags = 'FlagExplicitSize' if gpr else 'FlagNone'
            modes = 'M64' if 'M64' in opts else 'M32|M64'
            vsib = any(k.startswith('OpVsib') for k in kinds)
            rows.append(['0x%08X' % mask, '0x%08X' % code, '1', 'BitsNone'] + kinds +
                        [cls, flags, elem if not gpr else 'ElemNone', '0', modes, 'RowVsib' if vsib else 'RowNone', vex,
                         '"%s"' % name, '"%s"' % row_id(name, kinds, used)])
    return rows


def legacy_rows(used):
    rows = []
    for pp, mp, op, ops, name in LEGACY:
        esc = [0x0F, 0x38 if mp == '0F38' else 0x3A, op]
        bs = ([int(pp, 16)] if pp else []) + esc
        code = sum(b << (8 * i) for i, b in enumerate(bs))
        mask = (1 << (8 * len(bs))) - 1
        kinds = kinds_of(ops, 0)
        gpr = name in ('ADCX', 'ADOX')
        rows.append(['0x%08X' % mask, '0x%08X' % code, '3', 'BitsNone'] + kinds +
                     ['ClassPlain' if gpr else 'ClassMmx', 'FlagNone', 'ElemNone', '0x' + pp if pp else '0',
                      'M32|M64', 'RowXmmSet', '0', '"%s"' % name, '"%s"' % row_id(name, kinds, used)])
    return rows


def split_row(body):
    parts, cur, quoted = [], '', False
    for ch in body:
        if ch == '"':
            quoted = not quoted
        if ch == ',' and not quoted:
            parts.append(cur.strip())
            cur = ''
        else:
            cur += ch
    parts.append(cur.strip())
    return parts


def main():
    text = open(INC).read().split('\n')
    marks = [i for i, line in enumerate(text) if line.startswith(FIRST_MARK)]
    if marks:
        text = text[:marks[0]]
    while text and text[-1] == '':
        text.pop()
    row_re = re.compile(r'^(\s*)\{(.*)\},(\s*//.*)?$')
    lines = []
    used = set()
    for line in text:
        m = row_re.match(line)
        if m:
            p = split_row(m.group(2))
            used.add(p[-1].strip('"'))
            lines.append((m.group(1), p, m.group(3) or ''))
        else:
            lines.append(line)
    lines.append(FIRST_MARK + ' (AES-NI, PCLMULQDQ, SHA, ADX): they give')
    lines.append('    // meaning to encodings the rows above leave unknown.')
    lines += [('    ', r, '') for r in legacy_rows(used)]
    lines.append(VEX_MARK + ': AVX, AVX2, FMA3, F16C, BMI1/BMI2 and the VEX forms of AES and PCLMULQDQ.')
    lines.append('    // Written by scripts/vex_table_rows.py; the vex column says which prefix fields select them.')
    lines += [('    ', r, '') for r in vex_rows(used)]
    rows = [x for x in lines if isinstance(x, tuple)]
    widths = [max(len(r[1][i]) for r in rows) for i in range(17)]
    out = []
    for x in lines:
        if isinstance(x, str):
            out.append(x)
            continue
        ind, p, tail = x
        cells = [(p[i] + ',').ljust(widths[i] + 2) for i in range(16)] + [p[16]]
        out.append(ind + '{' + ''.join(cells) + '},' + tail)
    open(INC, 'w').write('\n'.join(out) + '\n')
    print(len(rows), 'rows', file=sys.stderr)


if __name__ == '__main__':
    main()

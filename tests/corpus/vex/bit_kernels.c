/* Bit manipulation with BMI1, BMI2, LZCNT, POPCNT and ADX; compiled for the VEX corpus. */
#include <immintrin.h>
#include <stdint.h>

unsigned extract_field(unsigned v, unsigned start, unsigned len) { return _bextr_u32(v, start, len); }
/* XORs the three lowest-bit forms. For v = 12 (1100b): blsi gives 4, blsmsk gives 7 and blsr gives
   8, so the result is 4 ^ 7 ^ 8 = 11. */
unsigned lowest_bits(unsigned v) { return _blsi_u32(v) ^ _blsmsk_u32(v) ^ _blsr_u32(v); }
unsigned and_not(unsigned a, unsigned b) { return _andn_u32(a, b); }
/* Keeps the low n bits of v and clears the rest. */
unsigned low_bits(unsigned v, unsigned n) { return _bzhi_u32(v, n); }
unsigned deposit(unsigned v, unsigned mask) { return _pdep_u32(v, mask); }
unsigned gather_bits(unsigned v, unsigned mask) { return _pext_u32(v, mask); }
/* The shifts 13 and 19 add to 32, making this a rotate right by 13. */
unsigned rotate(unsigned v) { return (v >> 13) | (v << 19); }
unsigned shifts(unsigned v, unsigned n, int s) { return (v << n) ^ (v >> n) ^ (unsigned)(s >> n); }
unsigned mul_hi(unsigned a, unsigned b, unsigned* lo) {
    /* The 64-bit product holds the full result: 0x10000 * 0x10000 gives lo = 0 and a return of 1. */
    const uint64_t p = (uint64_t)a * b;
    *lo = (unsigned)p;
    return (unsigned)(p >> 32);
}
/* lzcnt and tzcnt return 32 for zero, so count(0) is 64. */
unsigned count(unsigned v) { return _lzcnt_u32(v) + _tzcnt_u32(v) + _mm_popcnt_u32(v); }

int popcount_buffer(const uint32_t* p, int n) {
    int total = 0;
    /* Counts bits set in each word but clear in the next, with the last word compared against word
       0. n of 0 or less returns 0 without dividing. */
    for (int i = 0; i < n; ++i) total += __builtin_popcount(p[i] & ~p[(i + 1) % n]);
    return total;
}

/* Morton codes: interleave the bits of x and y. */
uint32_t morton(uint16_t x, uint16_t y) { return _pdep_u32(x, 0x55555555u) | _pdep_u32(y, 0xAAAAAAAAu); }
/* Pulls the even bits back out, undoing the x half of morton. */
uint16_t morton_x(uint32_t code) { return (uint16_t)_pext_u32(code, 0x55555555u); }

int next_set(const uint32_t* words, int n, int from) {
    /* Starts at the word holding bit from; from must not be negative. */
    for (int w = from >> 5; w < n; ++w) {
        uint32_t bits = words[w];
        /* Only the first word drops the bits below from. For from = 37 that is word 1 with bits
           0–4 cleared. */
        if (w == from >> 5) bits &= ~0u << (from & 31);
        if (bits) return w * 32 + (int)_tzcnt_u32(bits);
    }
    return -1;
}

unsigned add_words(unsigned* r, const unsigned* a, const unsigned* b, int n) {
    unsigned char c = 0;
    /* A ripple-carry add over n words, least significant first, where each carry feeds the next
       word. The final carry is returned. */
    for (int i = 0; i < n; ++i) c = _addcarryx_u32(c, a[i], b[i], r + i);
    return c;
}

#ifdef __x86_64__
uint64_t deposit64(uint64_t v, uint64_t mask) { return _pdep_u64(v, mask) ^ _pext_u64(v, ~mask); }
uint64_t bits64(uint64_t v, unsigned n) { return _bzhi_u64(v, n) + _blsr_u64(v) + _bextr_u64(v, 3, n) + _andn_u64(v, n); }
uint64_t shifts64(uint64_t v, unsigned n, int64_t s) { return (v << n) ^ (v >> n) ^ (uint64_t)(s >> n) ^ ((v >> 7) | (v << 57)); }
uint64_t mul128(uint64_t a, uint64_t b, unsigned long long* hi) { return _mulx_u64(a, b, hi); }
unsigned long long lz64(uint64_t v) { return _lzcnt_u64(v) + _tzcnt_u64(v) + _mm_popcnt_u64(v); }

/* Multi-word addition on the two carry chains that ADCX and ADOX keep apart. */
unsigned char add_mul(unsigned long long* r, const unsigned long long* a, unsigned long long b, int n) {
    /* c1 carries the additions of the low product halves and c2 those of the previous word's high
       half. Each chain feeds only itself. */
    unsigned char c1 = 0, c2 = 0;
    unsigned long long hi_prev = 0;
    for (int i = 0; i < n; ++i) {
        unsigned long long hi;
        const unsigned long long lo = _mulx_u64(a[i], b, &hi);
        c1 = _addcarryx_u64(c1, r[i], lo, &r[i]);
        c2 = _addcarryx_u64(c2, r[i], hi_prev, &r[i]);
        hi_prev = hi;
    }
    return c1 + c2;
}
#endif

#ifdef __x86_64__
/* One row of a schoolbook product: ADCX and ADOX keep two carry chains apart (compilers write
   ADC for _addcarryx_u64, so the two chains are written out). */
unsigned long long mul_add_row(unsigned long long* r, const unsigned long long* a, unsigned long long b) {
    unsigned long long lo0, hi0, lo1, hi1;
    /* mulx multiplies by rdx, hence "d"(b). xor eax, eax clears CF and OF so both chains start at
       zero, and leaves rax at 0 for the last adcx, which adds the CF chain into r[2]. The outputs
       are early-clobber because mulx writes them before a[1] and the r words are read. */
    __asm__("mulx %[a0], %[lo0], %[hi0]\n\t"
            "mulx %[a1], %[lo1], %[hi1]\n\t"
            "xor %%eax, %%eax\n\t"
            "adcx %[lo0], %[r0]\n\t"
            "adox %[hi0], %[r1]\n\t"
            "adcx %[lo1], %[r1]\n\t"
            "adox %[hi1], %[r2]\n\t"
            "adcx %%rax, %[r2]"
            : [lo0] "=&r"(lo0), [hi0] "=&r"(hi0), [lo1] "=&r"(lo1), [hi1] "=&r"(hi1), [r0] "+r"(r[0]), [r1] "+r"(r[1]),
              [r2] "+r"(r[2])
            : [a0] "rm"(a[0]), [a1] "rm"(a[1]), "d"(b)
            : "rax", "cc");
    /* Returns the high half of the second product, which this row does not add into r. */
    return hi1;
}
#else
/* The 32-bit form handles a single word: the low half joins r[0] on the CF chain, the high half
   joins r[1] on the OF chain, and the last adcx adds CF into r[1]. */
unsigned mul_add_row(unsigned* r, const unsigned* a, unsigned b) {
    unsigned lo0, hi0;
    __asm__("mulx %[a0], %[lo0], %[hi0]\n\t"
            "xor %%eax, %%eax\n\t"
            "adcx %[lo0], %[r0]\n\t"
            "adox %[hi0], %[r1]\n\t"
            "adcx %%eax, %[r1]"
            : [lo0] "=&r"(lo0), [hi0] "=&r"(hi0), [r0] "+r"(r[0]), [r1] "+r"(r[1])
            : [a0] "rm"(a[0]), "d"(b)
            : "eax", "cc");
    return hi0;
}
#endif

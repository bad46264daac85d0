/* AES-NI, PCLMULQDQ and SHA intrinsics; compiled for the VEX corpus. */
#include <immintrin.h>
#include <stdint.h>

static __m128i expand_step(__m128i key, __m128i assist) {
    /* Shuffle 0xFF broadcasts the top dword of the keygenassist result to all four lanes. */
    assist = _mm_shuffle_epi32(assist, 0xFF);
    /* The three shift-and-XOR steps make each dword the XOR of itself and every lower dword, the
       chained form of AES-128 key expansion. */
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    return _mm_xor_si128(key, assist);
}

void aes128_expand(__m128i* schedule, const uint8_t* key) {
    schedule[0] = _mm_loadu_si128((const __m128i*)key);
    /* The immediates are the AES round constants, one per round key. */
    schedule[1] = expand_step(schedule[0], _mm_aeskeygenassist_si128(schedule[0], 0x01));
    schedule[2] = expand_step(schedule[1], _mm_aeskeygenassist_si128(schedule[1], 0x02));
    schedule[3] = expand_step(schedule[2], _mm_aeskeygenassist_si128(schedule[2], 0x04));
    schedule[4] = expand_step(schedule[3], _mm_aeskeygenassist_si128(schedule[3], 0x08));
    schedule[5] = expand_step(schedule[4], _mm_aeskeygenassist_si128(schedule[4], 0x10));
    schedule[6] = expand_step(schedule[5], _mm_aeskeygenassist_si128(schedule[5], 0x20));
    schedule[7] = expand_step(schedule[6], _mm_aeskeygenassist_si128(schedule[6], 0x40));
    schedule[8] = expand_step(schedule[7], _mm_aeskeygenassist_si128(schedule[7], 0x80));
    schedule[9] = expand_step(schedule[8], _mm_aeskeygenassist_si128(schedule[8], 0x1B));
    schedule[10] = expand_step(schedule[9], _mm_aeskeygenassist_si128(schedule[9], 0x36));
    /* schedule needs 20 entries. Entries 11–19 hold aesimc of keys 9 down to 1 (i = 11 takes
       schedule[9], i = 19 takes schedule[1]), as aes128_decrypt's aesdec rounds need. */
    for (int i = 11; i < 20; ++i) schedule[i] = _mm_aesimc_si128(schedule[20 - i]);
}

void aes128_ctr(uint8_t* out, const uint8_t* in, int blocks, const __m128i* k, __m128i counter) {
    /* Only the low 64-bit lane of the counter increments; no carry reaches the high lane. */
    const __m128i one = _mm_set_epi64x(0, 1);
    for (int b = 0; b < blocks; ++b) {
        __m128i s = _mm_xor_si128(counter, k[0]);
        for (int r = 1; r < 10; ++r) s = _mm_aesenc_si128(s, k[r]);
        s = _mm_aesenclast_si128(s, k[10]);
        /* Output is the input XORed with the encrypted counter, so the same call also decrypts. in
           and out each span 16 * blocks bytes. */
        _mm_storeu_si128((__m128i*)(out + 16 * b),
                         _mm_xor_si128(s, _mm_loadu_si128((const __m128i*)(in + 16 * b))));
        counter = _mm_add_epi64(counter, one);
    }
}

__m128i aes128_decrypt(__m128i s, const __m128i* k) {
    /* Uses the schedule in reverse: k[10] first, then the inverted keys 11–19, and k[0] last. k
       must come from aes128_expand. */
    s = _mm_xor_si128(s, k[10]);
    for (int r = 11; r < 20; ++r) s = _mm_aesdec_si128(s, k[r]);
    return _mm_aesdeclast_si128(s, k[0]);
}

/* GHASH: carry-less multiply in GF(2^128) and the reduction. */
__m128i gf_mul(__m128i a, __m128i b) {
    /* Four 64×64 carry-less products. The two cross terms are XORed into mid and split across lo
       and hi by 8-byte shifts, giving the 256-bit product as hi:lo. */
    __m128i lo = _mm_clmulepi64_si128(a, b, 0x00);
    __m128i mid = _mm_xor_si128(_mm_clmulepi64_si128(a, b, 0x10), _mm_clmulepi64_si128(a, b, 0x01));
    __m128i hi = _mm_clmulepi64_si128(a, b, 0x11);
    lo = _mm_xor_si128(lo, _mm_slli_si128(mid, 8));
    hi = _mm_xor_si128(hi, _mm_srli_si128(mid, 8));
    const __m128i poly = _mm_set_epi64x(0, 0xC200000000000000ull);
    __m128i t = _mm_clmulepi64_si128(lo, poly, 0x10);
    lo = _mm_xor_si128(_mm_shuffle_epi32(lo, 0x4E), t);
    t = _mm_clmulepi64_si128(lo, poly, 0x10);
    return _mm_xor_si128(hi, _mm_xor_si128(_mm_shuffle_epi32(lo, 0x4E), t));
}

uint32_t crc_fold(const uint8_t* p, int n, __m128i k) {
    /* The first block is loaded unconditionally, so n must be at least 16. Trailing bytes past the
       last whole block are not read. */
    __m128i x = _mm_loadu_si128((const __m128i*)p);
    for (int i = 16; i + 16 <= n; i += 16) {
        const __m128i y = _mm_loadu_si128((const __m128i*)(p + i));
        /* Each step multiplies x's low and high qwords by k's matching qwords, then XORs both
           products with the next block. */
        x = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), y);
    }
    return (uint32_t)_mm_extract_epi32(x, 2);
}

/* SHA-256 rounds on the SHA extensions. */
void sha256_blocks(uint32_t state[8], const uint8_t* data, int blocks, const uint32_t k[64]) {
    const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0bull, 0x0405060700010203ull);
    __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128((const __m128i*)state), 0xB1);
    __m128i s1 = _mm_shuffle_epi32(_mm_loadu_si128((const __m128i*)(state + 4)), 0x1B);
    __m128i s0 = _mm_alignr_epi8(tmp, s1, 8);
    s1 = _mm_blend_epi16(s1, tmp, 0xF0);
    for (int b = 0; b < blocks; ++b, data += 64) {
        /* The state before the block is kept for the addition after its 64 rounds. */
        const __m128i save0 = s0, save1 = s1;
        __m128i m[4];
        for (int i = 0; i < 4; ++i) m[i] = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(data + 16 * i)), swap);
        /* 16 iterations of four rounds each. Each sha256rnds2 does two rounds, and shuffle 0x0E
           moves the upper two message-plus-constant words down for the second call. k must hold 64
           words. */
        for (int r = 0; r < 16; ++r) {
            __m128i msg = _mm_add_epi32(m[r & 3], _mm_loadu_si128((const __m128i*)(k + 4 * r)));
            s1 = _mm_sha256rnds2_epu32(s1, s0, msg);
            s0 = _mm_sha256rnds2_epu32(s0, s1, _mm_shuffle_epi32(msg, 0x0E));
            /* m is a ring of four message registers. m[r & 3] is replaced by the words needed four
               iterations later, built from the other three. */
            __m128i next = _mm_sha256msg1_epu32(m[r & 3], m[(r + 1) & 3]);
            next = _mm_add_epi32(next, _mm_alignr_epi8(m[(r + 3) & 3], m[(r + 2) & 3], 4));
            m[r & 3] = _mm_sha256msg2_epu32(next, m[(r + 3) & 3]);
        }
        s0 = _mm_add_epi32(s0, save0);
        s1 = _mm_add_epi32(s1, save1);
    }
    _mm_storeu_si128((__m128i*)state, s0);
    _mm_storeu_si128((__m128i*)(state + 4), s1);
}

/* SHA-1 rounds. */
__m128i sha1_rounds(__m128i abcd, __m128i e, const __m128i* w) {
    __m128i e1 = e;
    for (int r = 0; r < 5; ++r) {
        /* w must hold at least eight entries, since the loop reads up to w[r + 3] with r = 4. */
        __m128i t = _mm_sha1nexte_epu32(e1, w[r]);
        e1 = abcd;
        /* Immediate 0 selects the round function for rounds 0–19 in every iteration. */
        abcd = _mm_sha1rnds4_epu32(abcd, t, 0);
        t = _mm_sha1msg1_epu32(w[r], w[r + 1]);
        e = _mm_sha1msg2_epu32(_mm_xor_si128(t, w[r + 2]), w[r + 3]);
    }
    return _mm_xor_si128(abcd, e);
}

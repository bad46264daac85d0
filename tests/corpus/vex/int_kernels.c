/* Integer and byte kernels with AVX2 intrinsics; compiled for the VEX corpus. */
#include <immintrin.h>
#include <stdint.h>

/* counts needs 256 entries, one per byte value, and is added to, not cleared. */
void histogram(uint32_t counts[256], const uint8_t* p, int n) {
    for (int i = 0; i < n; ++i) ++counts[p[i]];
}

void min_max(const uint8_t* p, int n, uint8_t* lo, uint8_t* hi) {
    /* vmin starts at 255 and vmax at 0; only full 32-byte blocks are folded into them. */
    __m256i vmin = _mm256_set1_epi8((char)0xFF), vmax = _mm256_setzero_si256();
    for (int i = 0; i + 32 <= n; i += 32) {
        const __m256i v = _mm256_loadu_si256((const __m256i*)(p + i));
        vmin = _mm256_min_epu8(vmin, v);
        vmax = _mm256_max_epu8(vmax, v);
    }
    __m128i m = _mm_min_epu8(_mm256_castsi256_si128(vmin), _mm256_extracti128_si256(vmin, 1));
    m = _mm_min_epu8(m, _mm_srli_si128(m, 8));
    m = _mm_min_epu8(m, _mm_srli_epi64(m, 32));
    m = _mm_minpos_epu16(_mm_cvtepu8_epi16(m));
    *lo = (uint8_t)_mm_extract_epi16(m, 0);
    __m128i x = _mm_max_epu8(_mm256_castsi256_si128(vmax), _mm256_extracti128_si256(vmax, 1));
    *hi = (uint8_t)_mm_extract_epi8(_mm_max_epu8(x, _mm_shuffle_epi32(x, 0x4E)), 0);
}

int64_t sum_bytes(const uint8_t* p, int n) {
    __m256i acc = _mm256_setzero_si256();
    /* Each SAD against zero sums eight bytes into the low bits of its 64-bit lane; 32 bytes of 1
       give lanes 8, 8, 8, 8, then 16 and 16 after the fold, and 32 in all. */
    for (int i = 0; i + 32 <= n; i += 32)
        acc = _mm256_add_epi64(acc, _mm256_sad_epu8(_mm256_loadu_si256((const __m256i*)(p + i)), _mm256_setzero_si256()));
    __m128i s = _mm_add_epi64(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
#ifdef __x86_64__
    return _mm_cvtsi128_si64(s) + _mm_extract_epi64(s, 1);
#else
    /* Without 64-bit extracts, the low 32 bits of each 64-bit lane are read as elements 0 and 2. */
    return _mm_cvtsi128_si32(s) + _mm_extract_epi32(s, 2);
#endif
}

int find_byte(const char* s, int n, char c) {
    const __m256i needle = _mm256_set1_epi8(c);
    for (int i = 0; i + 32 <= n; i += 32) {
        const unsigned mask =
            (unsigned)_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256((const __m256i*)(s + i)), needle));
        /* Bit k of the mask stands for byte i+k, so the lowest set bit gives the first match; only
           full 32-byte blocks are searched. */
        if (mask) return i + __builtin_ctz(mask);
    }
    return -1;
}

int find_pair(const char* s, int n, const char* pair) {
    const __m256i first = _mm256_set1_epi8(pair[0]), second = _mm256_set1_epi8(pair[1]);
    /* The second load reads s[i+1] to s[i+32], so a block is searched only when 33 bytes are
       available. */
    for (int i = 0; i + 33 <= n; i += 32) {
        const __m256i a = _mm256_cmpeq_epi8(_mm256_loadu_si256((const __m256i*)(s + i)), first);
        const __m256i b = _mm256_cmpeq_epi8(_mm256_loadu_si256((const __m256i*)(s + i + 1)), second);
        const unsigned mask = (unsigned)_mm256_movemask_epi8(_mm256_and_si256(a, b));
        if (mask) return i + __builtin_ctz(mask);
    }
    return -1;
}

int count_lower(const char* s, int n) {
    const __m256i a = _mm256_set1_epi8('a' - 1), z = _mm256_set1_epi8('z' + 1);
    int total = 0;
    for (int i = 0; i + 32 <= n; i += 32) {
        const __m256i v = _mm256_loadu_si256((const __m256i*)(s + i));
        /* The byte compares are signed: bytes of 0x80 and above count as negative and never pass
           the lower bound. */
        const __m256i in = _mm256_andnot_si256(_mm256_cmpgt_epi8(v, z), _mm256_cmpgt_epi8(v, a));
        total += __builtin_popcount((unsigned)_mm256_movemask_epi8(in));
    }
    return total;
}

void widen_mul(int32_t* out, const int16_t* a, const int16_t* b, int n) {
    for (int i = 0; i + 16 <= n; i += 16) {
        const __m256i va = _mm256_loadu_si256((const __m256i*)(a + i)), vb = _mm256_loadu_si256((const __m256i*)(b + i));
        __m256i lo = _mm256_mullo_epi16(va, vb), hi = _mm256_mulhi_epi16(va, vb);
        _mm256_storeu_si256((__m256i*)(out + i), _mm256_unpacklo_epi16(lo, hi));
        _mm256_storeu_si256((__m256i*)(out + i + 8), _mm256_unpackhi_epi16(lo, hi));
        _mm256_storeu_si256((__m256i*)out, _mm256_madd_epi16(va, vb));
    }
}

void shifts(uint32_t* v, const uint32_t* counts, int n) {
    for (int i = 0; i + 8 <= n; i += 8) {
        __m256i x = _mm256_loadu_si256((const __m256i*)(v + i));
        const __m256i c = _mm256_loadu_si256((const __m256i*)(counts + i));
        /* Variable shifts by 32 or more give 0 for the logical forms and fill with the sign bit
           for the arithmetic one. */
        x = _mm256_xor_si256(_mm256_sllv_epi32(x, c), _mm256_srav_epi32(x, c));
        /* The 64-bit left shift moves bits from each even 32-bit element into the odd one above
           it. */
        x = _mm256_or_si256(_mm256_srli_epi32(x, 3), _mm256_slli_epi64(x, 7));
        _mm256_storeu_si256((__m256i*)(v + i), _mm256_srlv_epi32(x, c));
    }
}

__m256i byte_shuffle(__m256i a, __m256i b) {
    __m256i s = _mm256_shuffle_epi8(a, b);
    s = _mm256_alignr_epi8(s, a, 5);
    /* 0x93 rotates the 64-bit elements of b up by one, and 0x3C takes 32-bit elements 2 to 5 from
       that rotation. */
    s = _mm256_blend_epi32(s, _mm256_permute4x64_epi64(b, 0x93), 0x3C);
    /* Each byte takes the first byte of a where the same byte of b has its top bit set. */
    s = _mm256_blendv_epi8(s, _mm256_broadcastb_epi8(_mm256_castsi256_si128(a)), b);
    s = _mm256_packus_epi16(s, _mm256_packs_epi32(a, b));
    /* 0x31 makes the upper half of s the low half of the result and the lower half of b its high
       half. */
    return _mm256_permute2x128_si256(s, _mm256_inserti128_si256(a, _mm256_castsi256_si128(b), 1), 0x31);
}

__m256i abs_sign(__m256i a, __m256i b) {
    return _mm256_add_epi32(_mm256_abs_epi32(a), _mm256_sign_epi16(_mm256_avg_epu8(a, b), b));
}

int64_t gather64(const int64_t* base, const int64_t* idx) {
    /* Reads base[idx[k]] for the four indices; the 32-bit gather reads 4-byte values at byte
       offset 4*idx[k]. */
    const __m256i g = _mm256_i64gather_epi64((const long long*)base, _mm256_loadu_si256((const __m256i*)idx), 8);
    const __m128i g2 = _mm256_i64gather_epi32((const int*)base, _mm256_loadu_si256((const __m256i*)idx), 4);
#ifdef __x86_64__
    return _mm256_extract_epi64(g, 2) + _mm_extract_epi32(g2, 3);
#else
    return _mm256_extract_epi32(g, 4) + _mm_extract_epi32(g2, 3);
#endif
}

void masked_copy(int32_t* dst, const int32_t* src, int n) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    /* Lane k is selected when n > k: n = 3 copies elements 0 to 2, n <= 0 copies none and n >= 8
       all eight. */
    const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(n), lanes);
    _mm256_maskstore_epi32(dst, mask, _mm256_maskload_epi32(src, mask));
}

/* testz is 1 only when a&b is zero, and then testnzc is 0, so the sum is 0 or 1. */
int test_zero(__m256i a, __m256i b) { return _mm256_testz_si256(a, b) + _mm256_testnzc_si256(a, b); }

void expand(int32_t* out, const uint8_t* in) {
    /* out takes 24 ints: bytes 0 to 7 zero-extended, then the same 16 bytes as eight sign-extended
       16-bit values, then those 16 bytes stored twice unchanged. */
    _mm256_storeu_si256((__m256i*)out, _mm256_cvtepu8_epi32(_mm_loadl_epi64((const __m128i*)in)));
    _mm256_storeu_si256((__m256i*)(out + 8), _mm256_cvtepi16_epi32(_mm_loadu_si128((const __m128i*)in)));
    _mm256_storeu_si256((__m256i*)(out + 16), _mm256_broadcastsi128_si256(_mm_loadu_si128((const __m128i*)in)));
}

uint64_t hash_mix(uint64_t h, const uint32_t* p, int n) {
    for (int i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 0x9E3779B97F4A7C15ull;
        /* The shift counts add up to 64, so this rotates h left by 27 bits. */
        h = (h << 27) | (h >> 37);
    }
    return h;
}

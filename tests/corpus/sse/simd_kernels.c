/* Hand-written SIMD kernels with the SSE to SSE4.2 intrinsics; compiled for the XMM corpus. */
#include <nmmintrin.h>
#include <stdint.h>

/* Feeds four bytes at a time to the 32-bit CRC instruction, then the remaining 0–3 bytes one by
   one. For n = 7 that is one word and three bytes. For n of 0 or less, crc comes back unchanged. */
uint32_t crc32c(uint32_t crc, const unsigned char* p, int n) {
    while (n >= 4) {
        uint32_t word;
        /* The copy reads the four bytes without requiring p to be 4-byte aligned. */
        __builtin_memcpy(&word, p, 4);
        crc = _mm_crc32_u32(crc, word);
        p += 4;
        n -= 4;
    }
    while (n-- > 0) crc = _mm_crc32_u8(crc, *p++);
    return crc;
}

/* Sums the popcount of each of the n words; n of 0 or less gives 0. */
int bits_set(const uint32_t* v, int n) {
    int total = 0;
    for (int i = 0; i < n; ++i) total += _mm_popcnt_u32(v[i]);
    return total;
}

/* Scans text in 16-byte blocks. Both the block and set16 are read as NUL-terminated, and set16
   must have 16 readable bytes. text must be readable in whole blocks up to the one holding its
   terminator. */
int find_any(const char* text, const char* set16) {
    const __m128i set = _mm_loadu_si128((const __m128i*)set16);
    for (int at = 0;; at += 16) {
        const __m128i chunk = _mm_loadu_si128((const __m128i*)(text + at));
        const int i = _mm_cmpistri(set, chunk, _SIDD_CMP_EQUAL_ANY | _SIDD_UBYTE_OPS);
        /* cmpistri yields the index of the first block byte equal to any byte of the set, or 16 if
           none matches. */
        if (i < 16) return at + i;
        /* The Z flag is set when the block holds the terminator, so the text has ended without a
           match. */
        if (_mm_cmpistrz(set, chunk, _SIDD_CMP_EQUAL_ANY | _SIDD_UBYTE_OPS)) return -1;
    }
}

/* Blendv takes its second operand where the mask lane's sign is set. Lanes with a > 0 keep a, and
   all others take b, including NaN lanes, where the compare is false. */
__m128 select_positive(__m128 a, __m128 b) { return _mm_blendv_ps(b, a, _mm_cmpgt_ps(a, _mm_setzero_ps())); }
/* In 0xF1 the high nibble multiplies all four lanes, and the low nibble writes the sum only to
   lane 0, which cvtss then reads. */
float dot4(__m128 a, __m128 b) { return _mm_cvtss_f32(_mm_dp_ps(a, b, 0xF1)); }
__m128 round_down(__m128 a) { return _mm_round_ps(a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
__m128d round_near(__m128d a) { return _mm_round_pd(a, _MM_FROUND_TO_NEAREST_INT); }
__m128i reverse_bytes(__m128i a) {
    /* _mm_set_epi8 lists bytes from highest to lowest, so result byte 0 takes source byte 15, and
       so on down to byte 15 taking byte 0. */
    return _mm_shuffle_epi8(a, _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
}
__m128 horizontal_sums(__m128 a, __m128 b) { return _mm_hadd_ps(a, b); }
__m128d add_sub(__m128d a, __m128d b) { return _mm_addsub_pd(a, b); }
/* minpos puts the smallest word in bits 0–15 and its index above them; the mask keeps only the
   value. */
int smallest_word(__m128i a) { return _mm_cvtsi128_si32(_mm_minpos_epu16(a)) & 0xFFFF; }
__m128i times(__m128i a, __m128i b) { return _mm_mullo_epi32(a, b); }
__m128i widen_bytes(__m128i a) { return _mm_cvtepu8_epi32(a); }
__m128i widen_signed(__m128i a) { return _mm_cvtepi16_epi32(a); }
int lane2(__m128i a) { return _mm_extract_epi32(a, 2) + _mm_extract_epi8(a, 5) + _mm_extract_epi16(a, 3); }
__m128i put_lane(__m128i a, int v) { return _mm_insert_epi8(_mm_insert_epi32(a, v, 1), v, 9); }
__m128i maxima(__m128i a, __m128i b) { return _mm_max_epu32(_mm_max_epi8(a, b), _mm_min_epi32(a, b)); }
__m128i align(__m128i a, __m128i b) { return _mm_alignr_epi8(a, b, 5); }
__m128i absolute(__m128i a) { return _mm_abs_epi16(a); }
__m128i packs(__m128i a, __m128i b) { return _mm_packus_epi32(a, b); }
/* testz of a with itself returns 1 exactly when all 128 bits are zero. */
int all_zero(__m128i a) { return _mm_testz_si128(a, a); }
__m128i greater64(__m128i a, __m128i b) { return _mm_cmpgt_epi64(a, b); }
__m128 insert_float(__m128 a, __m128 b) { return _mm_insert_ps(a, b, 0x50); }
__m128 move_dup(__m128 a) { return _mm_add_ps(_mm_movehdup_ps(a), _mm_moveldup_ps(a)); }
__m128d dup_low(__m128d a) { return _mm_movedup_pd(a); }
__m128i sad(__m128i a, __m128i b) { return _mm_add_epi64(_mm_sad_epu8(a, b), _mm_mpsadbw_epu8(a, b, 1)); }
__m128i shifts(__m128i a) { return _mm_srli_si128(_mm_slli_epi32(_mm_srai_epi16(a, 3), 2), 4); }
__m128 reciprocal(__m128 a) { return _mm_mul_ps(_mm_rcp_ps(a), _mm_rsqrt_ps(a)); }
int mask_of(__m128 a) { return _mm_movemask_ps(a) | _mm_movemask_epi8(_mm_castps_si128(a)) << 4; }
__m128 unpack(__m128 a, __m128 b) { return _mm_shuffle_ps(_mm_unpacklo_ps(a, b), _mm_unpackhi_ps(a, b), 0x1B); }
__m128i convert(__m128 a) { return _mm_add_epi32(_mm_cvttps_epi32(a), _mm_cvtps_epi32(a)); }
__m128d convert_back(__m128i a) { return _mm_cvtepi32_pd(a); }
/* The streaming store requires p to be 16-byte aligned. The sfence orders it before later stores. */
void stream(float* p, __m128 a) { _mm_stream_ps(p, a); _mm_sfence(); }
void fences(void) { _mm_lfence(); _mm_mfence(); _mm_pause(); }
void flush(void* p) { _mm_clflush(p); }
/* Returns the MXCSR value read before the write. */
unsigned int csr(void) { unsigned int v = _mm_getcsr(); _mm_setcsr(v | 0x8040); return v; }
__m128i load_low(const void* p) { return _mm_loadl_epi64((const __m128i*)p); }
void store_high(double* p, __m128d a) { _mm_storeh_pd(p, a); _mm_storel_pd(p + 1, a); }
__m128 load_pair(__m128 a, const __m64* p) { return _mm_loadh_pi(_mm_loadl_pi(a, p), p + 1); }
int compare_scalar(__m128 a, __m128 b) { return _mm_comilt_ss(a, b) + _mm_ucomige_sd(_mm_castps_pd(a), _mm_castps_pd(b)); }
__m128i shuffle_words(__m128i a) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(_mm_shuffle_epi32(a, 0x4E), 0x1B), 0xB1); }
__m128i blend_words(__m128i a, __m128i b) { return _mm_blend_epi16(a, b, 0x5A); }
/* The explicit lengths 5 and 9 bound how many bytes of a and b take part, regardless of any NUL. */
int string_index(__m128i a, __m128i b) { return _mm_cmpestri(a, 5, b, 9, _SIDD_CMP_EQUAL_ORDERED); }
__m128i string_mask(__m128i a, __m128i b) { return _mm_cmpistrm(a, b, _SIDD_CMP_RANGES | _SIDD_BIT_MASK); }

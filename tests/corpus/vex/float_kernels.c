/* Float kernels with AVX, FMA and F16C intrinsics; compiled for the VEX corpus. */
#include <immintrin.h>
#include <stdint.h>

/* Eight lanes accumulate fused products over full groups of eight, then the leftover n%8 elements
   are added one by one; n=11 takes one vector step and three scalar ones. */
float dot(const float* a, const float* b, int n) {
    __m256 sum = _mm256_setzero_ps();
    int i = 0;
    for (; i + 8 <= n; i += 8) sum = _mm256_fmadd_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i), sum);
    /* The upper 128 bits are added onto the lower, and two horizontal adds leave the sum of all
       eight lanes in element 0. */
    __m128 half = _mm_add_ps(_mm256_castps256_ps128(sum), _mm256_extractf128_ps(sum, 1));
    half = _mm_hadd_ps(half, half);
    half = _mm_hadd_ps(half, half);
    float total = _mm_cvtss_f32(half);
    for (; i < n; ++i) total = __builtin_fmaf(a[i], b[i], total);
    return total;
}

void saxpy(float* y, const float* x, float a, int n) {
    const __m256 va = _mm256_set1_ps(a);
    int i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(y + i, _mm256_fmadd_ps(va, _mm256_loadu_ps(x + i), _mm256_loadu_ps(y + i)));
    for (; i < n; ++i) y[i] += a * x[i];
}

void daxpy_masked(double* y, const double* x, double a, int n) {
    const __m256d va = _mm256_set1_pd(a);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d t = _mm256_fnmadd_pd(va, _mm256_loadu_pd(x + i), _mm256_loadu_pd(y + i));
        _mm256_storeu_pd(y + i, t);
    }
    if (i < n) {
        const __m256i lanes = _mm256_setr_epi64x(0, 1, 2, 3);
        /* Lane k is all ones when n-i > k: with three elements left, lanes 0 to 2 are loaded and
           stored and lane 3 touches no memory. */
        const __m256i mask = _mm256_cmpgt_epi64(_mm256_set1_epi64x(n - i), lanes);
        const __m256d t = _mm256_fmsub_pd(va, _mm256_maskload_pd(x + i, mask), _mm256_maskload_pd(y + i, mask));
        _mm256_maskstore_pd(y + i, mask, t);
    }
}

void to_half(uint16_t* out, const float* in, int n) {
    for (int i = 0; i + 8 <= n; i += 8)
        _mm_storeu_si128((__m128i*)(out + i), _mm256_cvtps_ph(_mm256_loadu_ps(in + i), _MM_FROUND_TO_NEAREST_INT));
}

void from_half(float* out, const uint16_t* in, int n) {
    for (int i = 0; i + 8 <= n; i += 8)
        _mm256_storeu_ps(out + i, _mm256_cvtph_ps(_mm_loadu_si128((const __m128i*)(in + i))));
}

void convert_round(int32_t* out, const double* in, float* singles, int n) {
    for (int i = 0; i + 4 <= n; i += 4) {
        /* Rounding toward negative infinity first makes the truncating conversion act as a floor:
           -1.5 becomes -2.0 and then -2. */
        const __m256d d = _mm256_round_pd(_mm256_loadu_pd(in + i), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
        _mm_storeu_si128((__m128i*)(out + i), _mm256_cvttpd_epi32(d));
        _mm_storeu_ps(singles + i, _mm256_cvtpd_ps(d));
    }
}

__m256 blend_shuffle(__m256 a, __m256 b, __m256 c) {
    /* Per 128-bit lane this picks a[1], a[3], b[0], b[2]; the permute then joins the upper half of
       s with the lower half of c. */
    __m256 s = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 3, 1));
    s = _mm256_permute2f128_ps(s, c, 0x21);
    s = _mm256_blendv_ps(s, _mm256_permute_ps(c, 0x1B), _mm256_cmp_ps(a, b, _CMP_LT_OQ));
    /* Mask 0xA5 takes elements 0, 2, 5 and 7 from the high unpack of a and c, and the last step
       reverses all eight. */
    s = _mm256_blend_ps(s, _mm256_unpackhi_ps(a, c), 0xA5);
    return _mm256_permutevar8x32_ps(s, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
}

__m256d permute_pd(__m256d a, __m256d b) {
    /* Swaps the 128-bit halves of a, then the insert replaces the upper half with the lower two
       elements of b. */
    __m256d p = _mm256_permute4x64_pd(a, 0x4E);
    p = _mm256_insertf128_pd(p, _mm256_castpd256_pd128(b), 1);
    return _mm256_addsub_pd(_mm256_movedup_pd(p), _mm256_unpacklo_pd(a, b));
}

void gather_sum(float* out, const float* table, const int32_t* idx, const double* dtable, int n) {
    __m256 acc = _mm256_setzero_ps();
    __m256d dacc = _mm256_setzero_pd();
    for (int i = 0; i + 8 <= n; i += 8) {
        const __m256i v = _mm256_loadu_si256((const __m256i*)(idx + i));
        acc = _mm256_add_ps(acc, _mm256_i32gather_ps(table, v, 4));
        dacc = _mm256_add_pd(dacc, _mm256_i32gather_pd(dtable, _mm256_castsi256_si128(v), 8));
    }
    _mm256_storeu_ps(out, _mm256_mul_ps(acc, _mm256_castpd_ps(dacc)));
}

float scalar_mix(float a, float b, double c) {
    float r = __builtin_sqrtf(a * a + b * b);
    r = r > 1.0f ? 1.0f / r : __builtin_fminf(r, b);
    /* The int cast truncates toward zero, so a = -0.5 gives -1.5 and adds -1. */
    return r + (float)(c * 0.5) + (float)(int)(a * 3.0f);
}

/* Horner form with coeff[0] as the highest power: coeff {2,3,5} at x = 10 gives 2, 23, then 235;
   coeff[0] is read for any n, so coeff needs at least one element. */
double poly(double x, const double* coeff, int n) {
    double r = coeff[0];
    for (int i = 1; i < n; ++i) r = __builtin_fma(r, x, coeff[i]);
    return r;
}

int all_below(const float* v, float limit) {
    const __m256 m = _mm256_cmp_ps(_mm256_loadu_ps(v), _mm256_set1_ps(limit), _CMP_LT_OS);
    return _mm256_movemask_ps(m) == 0xFF && _mm256_testc_ps(m, m);
}

void matmul4(float* c, const float* a, const float* b) {
    for (int i = 0; i < 4; ++i) {
        /* Row i of c starts as a[i][0] times row 0 of b, and three fused adds bring in rows 1 to
           3. */
        __m128 row = _mm_mul_ps(_mm_broadcast_ss(a + 4 * i), _mm_loadu_ps(b));
        for (int k = 1; k < 4; ++k) row = _mm_fmadd_ps(_mm_broadcast_ss(a + 4 * i + k), _mm_loadu_ps(b + 4 * k), row);
        _mm_storeu_ps(c + 4 * i, row);
    }
    _mm256_zeroall();
}

/* Mask 0x71 sums the products of elements 0 to 2 into element 0 and zeroes the rest; rcp of rsqrt
   approximates the square root of b. */
__m128 dp_max(__m128 a, __m128 b) { return _mm_max_ps(_mm_dp_ps(a, b, 0x71), _mm_rcp_ps(_mm_rsqrt_ps(b))); }

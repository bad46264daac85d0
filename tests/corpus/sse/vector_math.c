/* Float and double routines of the kind games and tools are full of; compiled for the XMM corpus. */
#include <math.h>

typedef struct { float x, y, z, w; } vec4;
typedef struct { float m[16]; } mat4;

float vec4_dot(const vec4* a, const vec4* b) { return a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w; }

vec4 vec4_normalize(vec4 v) {
    /* The length uses x, y and z only, and w of the result is set to 0. */
    float len = sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
    /* Lengths of 1e-6 or less yield the zero vector instead of dividing by a near-zero length. */
    float inv = len > 1e-6f ? 1.0f / len : 0.0f;
    vec4 r = {v.x * inv, v.y * inv, v.z * inv, 0.0f};
    return r;
}

vec4 vec4_cross(vec4 a, vec4 b) {
    vec4 r = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
    return r;
}

/* Row-major indexing: element (i, j) is at i * 4 + j. out must not be a or b, since each entry is
   written while both are still being read. */
void mat4_mul(mat4* out, const mat4* a, const mat4* b) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k) s += a->m[i * 4 + k] * b->m[k * 4 + j];
            out->m[i * 4 + j] = s;
        }
}

void transform_points(vec4* out, const vec4* in, int n, const mat4* m) {
    for (int i = 0; i < n; ++i) {
        /* Copying the point first lets out and in be the same array. The input w is ignored, m is
           read column-major with m[12..14] as translation, and each result gets w = 1. */
        const vec4 p = in[i];
        out[i].x = m->m[0] * p.x + m->m[4] * p.y + m->m[8] * p.z + m->m[12];
        out[i].y = m->m[1] * p.x + m->m[5] * p.y + m->m[9] * p.z + m->m[13];
        out[i].z = m->m[2] * p.x + m->m[6] * p.y + m->m[10] * p.z + m->m[14];
        out[i].w = 1.0f;
    }
}

float lerp_clamped(float a, float b, float t) {
    /* t is clamped to [0, 1], so t = 1.5 returns b. A NaN t becomes 0 through fmaxf and returns a. */
    t = fminf(fmaxf(t, 0.0f), 1.0f);
    return a + (b - a) * t;
}

/* 16.16 fixed point: 1.5 becomes 98304. */
int to_fixed(float v) { return (int)(v * 65536.0f); }
int round_to_int(double v) { return (int)lrint(v); }
float from_int(int v) { return (float)v * 0.5f; }
double widen(float v) { return (double)v * 3.0; }
float narrow(double v) { return (float)(v / 7.0); }

/* Computes the sample deviation, dividing by n - 1. For v = {1, 3} the mean is 2, q is 2 and the
   deviation is sqrt(2). n = 0 gives mean 0, and n of 0 or 1 gives deviation 0. */
void stats(const double* v, int n, double* mean, double* deviation) {
    double s = 0.0, q = 0.0;
    for (int i = 0; i < n; ++i) s += v[i];
    *mean = n ? s / n : 0.0;
    for (int i = 0; i < n; ++i) q += (v[i] - *mean) * (v[i] - *mean);
    *deviation = n > 1 ? sqrt(q / (n - 1)) : 0.0;
}

void scale_add(float* restrict y, const float* restrict x, float a, int n) {
    for (int i = 0; i < n; ++i) y[i] += a * x[i];
}

void clamp_samples(short* restrict out, const float* restrict in, int n) {
    for (int i = 0; i < n; ++i) {
        float v = in[i] * 32767.0f;
        /* The value is clamped before the cast, since converting a float outside short's range is
           undefined. */
        v = v > 32767.0f ? 32767.0f : v < -32768.0f ? -32768.0f : v;
        out[i] = (short)v;
    }
}

void gray_from_rgba(unsigned char* restrict gray, const unsigned char* restrict rgba, int n) {
    for (int i = 0; i < n; ++i)
        gray[i] = (unsigned char)((rgba[4 * i] * 77 + rgba[4 * i + 1] * 150 + rgba[4 * i + 2] * 29) >> 8);
}

int compare_floats(float a, float b) { return a < b ? -1 : a > b ? 1 : 0; }
int is_close(double a, double b) { return fabs(a - b) <= 1e-9 * fmax(fabs(a), fabs(b)); }
float floor_ceil(float a) { return floorf(a) + ceilf(a * 0.25f) + truncf(a * 3.0f); }

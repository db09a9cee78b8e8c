/* Lanes for the PGHI's per-bin arithmetic: ORVEL_LANES bins at a time, as doubles (orvel_vd)
 * and as the floats they are widened from and rounded to (orvel_vf, the low ORVEL_LANES
 * floats of an __m128). Two lanes with SSE2, four with AVX in a source compiled with -mavx;
 * none without SSE2 or where the including source defines ORVEL_NO_LANES.
 *
 * Every helper is one IEEE operation per lane (add, multiply, divide, square root,
 * conversion, comparison) or moves bits (select, sign, masks), so that a kernel written
 * with them takes the same steps in every lane at either width, and gives the same bits
 * as its scalar form wherever that form takes the same steps. AVX is used without FMA,
 * which would round a product and a sum once. Private to the PGHI. */
#ifndef ORVEL_LANES_H
#define ORVEL_LANES_H

#if !defined(ORVEL_NO_LANES) && defined(__AVX__)
#include <immintrin.h>
#define ORVEL_LANES 4
#elif !defined(ORVEL_NO_LANES) && defined(__SSE2__)
#include <emmintrin.h>
#define ORVEL_LANES 2
#endif

#ifdef ORVEL_LANES

#if ORVEL_LANES == 4
typedef __m256d orvel_vd;
#define ORVEL_ALL_LANES 0xf
static inline orvel_vd vd_set(double x) { return _mm256_set1_pd(x); }
static inline orvel_vd vd_add(orvel_vd a, orvel_vd b) { return _mm256_add_pd(a, b); }
static inline orvel_vd vd_sub(orvel_vd a, orvel_vd b) { return _mm256_sub_pd(a, b); }
static inline orvel_vd vd_mul(orvel_vd a, orvel_vd b) { return _mm256_mul_pd(a, b); }
static inline orvel_vd vd_div(orvel_vd a, orvel_vd b) { return _mm256_div_pd(a, b); }
static inline orvel_vd vd_sqrt(orvel_vd a) { return _mm256_sqrt_pd(a); }
static inline orvel_vd vd_and(orvel_vd a, orvel_vd b) { return _mm256_and_pd(a, b); }
static inline orvel_vd vd_andnot(orvel_vd a, orvel_vd b) { return _mm256_andnot_pd(a, b); }
static inline orvel_vd vd_or(orvel_vd a, orvel_vd b) { return _mm256_or_pd(a, b); }
static inline orvel_vd vd_xor(orvel_vd a, orvel_vd b) { return _mm256_xor_pd(a, b); }
/* The predicates of SSE2's comparisons: ordered, except not-equal, which holds for NaN. */
static inline orvel_vd vd_lt(orvel_vd a, orvel_vd b) { return _mm256_cmp_pd(a, b, _CMP_LT_OS); }
static inline orvel_vd vd_le(orvel_vd a, orvel_vd b) { return _mm256_cmp_pd(a, b, _CMP_LE_OS); }
static inline orvel_vd vd_gt(orvel_vd a, orvel_vd b) { return _mm256_cmp_pd(a, b, _CMP_GT_OS); }
static inline orvel_vd vd_eq(orvel_vd a, orvel_vd b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
static inline orvel_vd vd_ne(orvel_vd a, orvel_vd b) { return _mm256_cmp_pd(a, b, _CMP_NEQ_UQ); }
static inline int vd_bits(orvel_vd m) { return _mm256_movemask_pd(m); }
static inline orvel_vd vd_widen(__m128 x) { return _mm256_cvtps_pd(x); }
static inline __m128 vd_narrow(orvel_vd x) { return _mm256_cvtpd_ps(x); }
static inline __m128i vd_trunc(orvel_vd x) { return _mm256_cvttpd_epi32(x); }
static inline orvel_vd vd_from_int(__m128i x) { return _mm256_cvtepi32_pd(x); }
static inline __m128 vf_load(const float* p) { return _mm_loadu_ps(p); }
static inline void vf_store(float* p, __m128 x) { _mm_storeu_ps(p, x); }
/* ORVEL_LANES complex values from p into their real and imaginary parts. */
static inline void vf_load_complex(const float* p, __m128* re, __m128* im)
{
    const __m128 a = _mm_loadu_ps(p), b = _mm_loadu_ps(p + 4);
    *re = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    *im = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
}
/* ORVEL_LANES complex values to p from their real and imaginary parts. */
static inline void vf_store_complex(float* p, __m128 re, __m128 im)
{
    _mm_storeu_ps(p, _mm_unpacklo_ps(re, im));
    _mm_storeu_ps(p + 4, _mm_unpackhi_ps(re, im));
}
#else
typedef __m128d orvel_vd;
#define ORVEL_ALL_LANES 0x3
static inline orvel_vd vd_set(double x) { return _mm_set1_pd(x); }
static inline orvel_vd vd_add(orvel_vd a, orvel_vd b) { return _mm_add_pd(a, b); }
static inline orvel_vd vd_sub(orvel_vd a, orvel_vd b) { return _mm_sub_pd(a, b); }
static inline orvel_vd vd_mul(orvel_vd a, orvel_vd b) { return _mm_mul_pd(a, b); }
static inline orvel_vd vd_div(orvel_vd a, orvel_vd b) { return _mm_div_pd(a, b); }
static inline orvel_vd vd_sqrt(orvel_vd a) { return _mm_sqrt_pd(a); }
static inline orvel_vd vd_and(orvel_vd a, orvel_vd b) { return _mm_and_pd(a, b); }
static inline orvel_vd vd_andnot(orvel_vd a, orvel_vd b) { return _mm_andnot_pd(a, b); }
static inline orvel_vd vd_or(orvel_vd a, orvel_vd b) { return _mm_or_pd(a, b); }
static inline orvel_vd vd_xor(orvel_vd a, orvel_vd b) { return _mm_xor_pd(a, b); }
static inline orvel_vd vd_lt(orvel_vd a, orvel_vd b) { return _mm_cmplt_pd(a, b); }
static inline orvel_vd vd_le(orvel_vd a, orvel_vd b) { return _mm_cmple_pd(a, b); }
static inline orvel_vd vd_gt(orvel_vd a, orvel_vd b) { return _mm_cmpgt_pd(a, b); }
static inline orvel_vd vd_eq(orvel_vd a, orvel_vd b) { return _mm_cmpeq_pd(a, b); }
static inline orvel_vd vd_ne(orvel_vd a, orvel_vd b) { return _mm_cmpneq_pd(a, b); }
static inline int vd_bits(orvel_vd m) { return _mm_movemask_pd(m); }
static inline orvel_vd vd_widen(__m128 x) { return _mm_cvtps_pd(x); }
static inline __m128 vd_narrow(orvel_vd x) { return _mm_cvtpd_ps(x); }
static inline __m128i vd_trunc(orvel_vd x) { return _mm_cvttpd_epi32(x); }
static inline orvel_vd vd_from_int(__m128i x) { return _mm_cvtepi32_pd(x); }
static inline __m128 vf_load(const float* p) { return _mm_castsi128_ps(_mm_loadl_epi64((const __m128i*)p)); }
static inline void vf_store(float* p, __m128 x) { _mm_storel_pi((__m64*)p, x); }
static inline void vf_load_complex(const float* p, __m128* re, __m128* im)
{
    const __m128 a = _mm_loadu_ps(p);
    *re = _mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 0, 2, 0));
    *im = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 3, 1));
}
static inline void vf_store_complex(float* p, __m128 re, __m128 im)
{
    _mm_storeu_ps(p, _mm_unpacklo_ps(re, im));
}
#endif

/* m ? a : b, lane by lane, for masks made by the comparisons. */
static inline orvel_vd vd_select(orvel_vd m, orvel_vd a, orvel_vd b)
{
    return vd_or(vd_and(m, a), vd_andnot(m, b));
}

static inline orvel_vd vd_abs(orvel_vd x) { return vd_andnot(vd_set(-0.0), x); }

/* x with its sign flipped where m is set. */
static inline orvel_vd vd_negate_where(orvel_vd m, orvel_vd x)
{
    return vd_xor(x, vd_and(m, vd_set(-0.0)));
}

/* Whether every lane of m is set. */
static inline int vd_all(orvel_vd m) { return vd_bits(m) == ORVEL_ALL_LANES; }

/* Lane masks from ORVEL_LANES int32 values, set where the value is not zero. */
static inline orvel_vd vd_nonzero(__m128i x)
{
    return vd_ne(vd_from_int(x), vd_set(0.0));
}

/* The bins m, m + 1, ... as floats. */
static inline __m128 vf_bins(int m)
{
    return _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(m), _mm_setr_epi32(0, 1, 2, 3)));
}

/* The lane form of orvel_rounds_clearly: whether, in every lane, every double within
 * 2^-40 |r| of r rounds to the same float as r. */
static inline int vd_rounds_clearly(orvel_vd r)
{
    const orvel_vd margin = vd_mul(vd_abs(r), vd_set(0x1p-40));
    const __m128 below = vd_narrow(vd_sub(r, margin)), above = vd_narrow(vd_add(r, margin));
    return (_mm_movemask_ps(_mm_cmpeq_ps(below, above)) & ORVEL_ALL_LANES) == ORVEL_ALL_LANES;
}

/* c[0] + x (c[1] + x (... + x c[n-1])): the polynomial of a coefficient table, in the order
 * of its scalar form orvel_horner. */
static inline orvel_vd vd_horner(const double* c, int n, orvel_vd x)
{
    orvel_vd r = vd_set(c[n - 1]);
    int k;
#pragma GCC unroll 16
    for (k = n - 2; k >= 0; --k)
        r = vd_add(vd_set(c[k]), vd_mul(x, r));
    return r;
}

#endif

#include <math.h>

/* Whether every double within 2^-40 |r| of r rounds to the same float as r. The C library's
 * double results lie within an ulp of the true value; where this holds, a value computed
 * here to better than 2^-40 relative rounds to the float the library's would. */
static inline int orvel_rounds_clearly(double r)
{
    const double margin = fabs(r) * 0x1p-40;
    return (float)(r - margin) == (float)(r + margin);
}

/* c[0] + x (c[1] + x (... + x c[n-1])). */
static inline double orvel_horner(const double* c, int n, double x)
{
    double r = c[n - 1];
    int k;
#pragma GCC unroll 16
    for (k = n - 2; k >= 0; --k)
        r = c[k] + x * r;
    return r;
}

#endif

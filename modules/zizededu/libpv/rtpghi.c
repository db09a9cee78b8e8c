/* Real-time phase-gradient heap integration: every frame keeps its analysis magnitudes and
 * gets phases integrated from time and frequency phase derivatives, largest coefficients
 * first. The time derivative of a frame needs the frame after it, so each call outputs the
 * frame of the call before.
 *
 * The arithmetic is pinned down step by step (which operations are single and which double
 * precision) so that results are reproducible bit for bit; keep the casts as they are. */
#include "rtpghi_state.h"

#include <float.h>
#include <limits.h>
#include <math.h>
#include <stddef.h>
#include <string.h>

#include "../src/internal.h"
#include "princarg.h"
#include "rtpghi_bins.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif


/* Below this distance from 1 the stretch counts as 1 and analysis phases pass through (but
 * where the state keeps integrating once it has integrated a frame). */
#define ORVEL_PASS_THROUGH 1e-4

/* Table length per channel, in frames of M2 entries. */
#define ORVEL_RAND_FRAMES 10

/* A small linear congruential generator of integers 0 ... 32767; its own state keeps the
 * table the same in every run, whatever the C library's generator does. */
static int32_t next_random(uint32_t* state)
{
    *state = *state * 1103515245u + 12345u;
    return (int32_t)((*state / 65536u) % 32768u);
}

int orvel_rtpghiupdate_init_s(int W, int M, double tol, orvel_rtpghiupdate_state_s** p)
{
    orvel_rtpghiupdate_state_s* state;
    int M2, i;

    ORVEL_CHECK_NULL(p, "p");
    ORVEL_CHECK(W <= 0, ORVEL_E_NOT_POSITIVE, "W must be positive");
    ORVEL_CHECK(M <= 0, ORVEL_E_NOT_POSITIVE, "M must be positive");
    ORVEL_CHECK(!(tol > 0.0 && tol < 1.0), ORVEL_E_OUT_OF_RANGE, "tol must be in range ]0,1[");
    M2 = M / 2 + 1;
    ORVEL_CHECK(W > INT_MAX / ORVEL_RAND_FRAMES / M2, ORVEL_E_OUT_OF_RANGE,
                "W and M exceed the largest random table");

    state = (orvel_rtpghiupdate_state_s*)orvel_calloc(1, sizeof *state);
    ORVEL_CHECK(state == NULL, ORVEL_E_OUT_OF_MEMORY, "Out of memory.");
    state->randPhaseLen = W * ORVEL_RAND_FRAMES * M2;
    state->mask = (int32_t*)orvel_calloc((size_t)M2, sizeof *state->mask);
    state->randPhase = (float*)orvel_malloc((size_t)state->randPhaseLen * sizeof *state->randPhase);
    state->heap = orvel_heap_init_s(2 * M2);
    /* A stream per channel, and one more for the linked reference. */
    state->order = orvel_rtpghiorder_init_s(M2, W + 1);
    if (state->mask == NULL || state->randPhase == NULL || state->heap == NULL || state->order == NULL) {
        ORVEL_REPORT(ORVEL_E_OUT_OF_MEMORY, "Out of memory.");
        orvel_rtpghiupdate_done_s(&state);
        return ORVEL_E_OUT_OF_MEMORY;
    }

    state->randState = 1u;
    for (i = 0; i < state->randPhaseLen; ++i)
        state->randPhase[i] = (float)(ORVEL_TWO_PI * next_random(&state->randState) / 32767.0);
    state->tol = tol;
    state->M = M;
    state->randPhaseId = 0;
    *p = state;
    return ORVEL_OK;
}

/* The three integration steps: bin i from its previous-frame phase along time (the time
 * derivatives of the previous and the current frame), and bin m + 1 or m - 1 from bin m's
 * phase along frequency. */
static float along_time(const float* tgradPrev, const float* tgradCur, const float* phasePrev, int i)
{
    return (tgradCur[i] + tgradPrev[i]) * 0.5f + phasePrev[i];
}

static float upwards(const float* fgrad, const float* phase, int m)
{
    return (fgrad[m + 1] + fgrad[m]) * 0.5f + phase[m];
}

static float downwards(const float* fgrad, const float* phase, int m)
{
    return phase[m] - (fgrad[m - 1] + fgrad[m]) * 0.5f;
}

/* Whether candidate i can still give a phase: a previous-frame bin whose phase is still to
 * do, or a current-frame bin with a neighbour still to do. Once not, it never can again. */
static int can_act(const int32_t* mask, int M2, int i)
{
    const int m = i - M2;
    if (i < M2)
        return mask[i] == 0;
    return (m != M2 - 1 && mask[m + 1] == 0) || (m != 0 && mask[m - 1] == 0);
}

/* A current-frame bin whose phase is now known joins the front, unless both its neighbours
 * are done already: then it can never act, and taking it would change nothing. */
static inline void enqueue(orvel_rtpghiorder_s* o, const int32_t* mask, int i)
{
    if (can_act(mask, o->M2, i))
        orvel_rtpghiorder_pushfront_s(o, i);
}

/* The bins that popping a candidate of value v can give a phase before anything smaller is
 * taken: it acts on its own bin (a seed) or on its neighbours (a current-frame bin), and
 * every current-frame bin so reached at v or above passes the phase on to its next
 * neighbour. Bins already done stop the run. */
static void reach(const float* s, const int32_t* mask, int M2, int i, float v, int* lo, int* hi)
{
    int l, r;

    if (i < M2) {
        l = r = i;
    } else {
        l = r = i - M2;
        if (r + 1 < M2 && mask[r + 1] == 0)
            r++;
        if (l > 0 && mask[l - 1] == 0)
            l--;
        if (r == l) {
            *lo = l;
            *hi = r;
            return;
        }
    }
    while (s[M2 + r] >= v && r + 1 < M2 && mask[r + 1] == 0)
        r++;
    while (s[M2 + l] >= v && l > 0 && mask[l - 1] == 0)
        l--;
    *lo = l;
    *hi = r;
}

#define ORVEL_MAX_TIED 16

/* Equal candidates of value v are taken in an order only the heap's layout knows. The
 * order cannot matter when at most one of them can still act, or when the bins each one
 * reaches are apart from the others': then every order gives the same phases, and none can
 * finish the integration before the others have acted, since each still has a bin of its
 * own to do. The tied seeds are consecutive from the next one, and so are the tied ranks
 * of the front from its top. */
static int tie_is_harmless(const orvel_rtpghiorder_s* o, const float* s, const int32_t* mask,
                           float v)
{
    const int M2 = o->M2;
    int tied[ORVEL_MAX_TIED], lo[ORVEL_MAX_TIED], hi[ORVEL_MAX_TIED];
    int n = 0, k, j, r;

    for (k = o->nextSeed; k < o->seedCount && s[o->seeds[k]] == v; ++k) {
        if (!can_act(mask, M2, o->seeds[k]))
            continue;
        if (n == ORVEL_MAX_TIED)
            return 0;
        tied[n++] = o->seeds[k];
    }
    /* Front entries equal to the top have the smallest ranks in the front. */
    for (r = o->frontSize > 0 ? o->frontTop : -1; r >= 0 && s[M2 + o->byRank[r]] == v;
         r = orvel_rtpghiorder_nextrank_s(o, r)) {
        if (!can_act(mask, M2, M2 + o->byRank[r]))
            continue;
        if (n == ORVEL_MAX_TIED)
            return 0;
        tied[n++] = M2 + o->byRank[r];
    }
    if (n <= 1)
        return 1;

    for (k = 0; k < n; ++k) {
        reach(s, mask, M2, tied[k], v, &lo[k], &hi[k]);
        for (j = 0; j < k; ++j)
            if (lo[k] <= hi[j] && lo[j] <= hi[k])
                return 0;
    }
    return 1;
}

/* The sorted walk's next candidate, as the heap would delete it: the larger of the next
 * seed and the front's top. Returns 1 with the candidate in *i, 0 when both are empty, and
 * -1 where equal candidates might give different phases in different orders, which only the
 * heap's layout decides. */
static int pop_sorted(orvel_rtpghiorder_s* o, const float* s, const int32_t* mask, int* i)
{
    const int M2 = o->M2;
    const int hasSeed = o->nextSeed < o->seedCount, hasFront = o->frontSize > 0;
    float seedValue, frontValue, v;
    int takeSeed, tie;

    if (!hasSeed && !hasFront)
        return 0;
    seedValue = hasSeed ? s[o->seeds[o->nextSeed]] : 0.0f;
    frontValue = hasFront ? s[M2 + orvel_rtpghiorder_frontbin_s(o)] : 0.0f;
    takeSeed = hasSeed && !(hasFront && frontValue > seedValue);
    v = takeSeed ? seedValue : frontValue;
    if (takeSeed) {
        tie = (hasFront && frontValue == v) ||
              (o->nextSeed + 1 < o->seedCount && s[o->seeds[o->nextSeed + 1]] == v);
    } else {
        const int32_t second = orvel_rtpghiorder_nextrank_s(o, o->frontTop);
        tie = second >= 0 && s[M2 + o->byRank[second]] == v;
    }
    if (tie && !tie_is_harmless(o, s, mask, v))
        return -1;
    *i = takeSeed ? o->seeds[o->nextSeed++] : orvel_rtpghiorder_popfront_s(o);
    return 1;
}

/* The integration over one frame, whichever way its candidates come: from the heap, or
 * from the sorted seeds and the front. */
typedef struct walk_s {
    const float* s;
    const float* tgradPrev;
    const float* tgradCur;
    const float* fgrad;
    const float* phasePrev;
    float* phase;  /* may be phasePrev: a bin's previous phase is read only while its mask is
                    * still 0, and each bin is written once */
    int32_t* mask;
    int M2;
    orvel_heap_s* heap;         /* the heap's candidates */
    orvel_rtpghiorder_s* order; /* or the sorted ones */
} walk_s;

/* A candidate joins the walk's front. */
static inline void push(walk_s* w, int sorted, int i)
{
    if (sorted)
        enqueue(w->order, w->mask, i);
    else
        orvel_heap_insert_s(w->heap, i);
}

/* The next candidate: 1 and *i, 0 when there is none, -1 when the sorted walk cannot tell. */
static inline int pop(walk_s* w, int sorted, int* i)
{
    if (sorted)
        return pop_sorted(w->order, w->s, w->mask, i);
    if (w->heap->size == 0)
        return 0;
    *i = orvel_heap_delete_s(w->heap);
    return 1;
}

/* One step: candidate i gives its own bin a phase along time (a previous-frame bin) or its
 * neighbours theirs along frequency (a current-frame bin), where they are still to do, and
 * each bin given a phase joins the front. Returns the number of phases given. */
static inline int step(walk_s* w, int sorted, int i)
{
    const int M2 = w->M2;
    int32_t* mask = w->mask;
    float* phase = w->phase;
    int m, given = 0;

    if (i < M2) {
        if (mask[i] != 0)
            return 0;
        phase[i] = along_time(w->tgradPrev, w->tgradCur, w->phasePrev, i);
        mask[i] = 1;
        push(w, sorted, M2 + i);
        return 1;
    }
    m = i - M2;
    if (m != M2 - 1 && mask[m + 1] == 0) {
        phase[m + 1] = upwards(w->fgrad, phase, m);
        mask[m + 1] = 1;
        push(w, sorted, i + 1);
        given++;
    }
    if (m != 0 && mask[m - 1] == 0) {
        phase[m - 1] = downwards(w->fgrad, phase, m);
        mask[m - 1] = 1;
        push(w, sorted, i - 1);
        given++;
    }
    return given;
}

/* Takes candidates until every bin to do has its phase or none is left. Returns 0 when the
 * sorted walk gave up, with the mask as it was given. */
static ORVEL_ALWAYS_INLINE int walk(walk_s* w, int sorted, int remaining)
{
    int i, m, got = 1;

    while (remaining > 0 && (got = pop(w, sorted, &i)) > 0)
        remaining -= step(w, sorted, i);
    if (got >= 0)
        return 1;
    for (m = 0; m < w->M2; ++m)
        if (w->mask[m] == 1)
            w->mask[m] = 0;
    return 0;
}

/* The two walks, each its own copy of walk with the choice of candidates fixed, so that no
 * step asks which it is. */
static int walk_sorted(walk_s* w, int remaining)
{
    return walk(w, 1, remaining);
}

static int walk_heap(walk_s* w, int remaining)
{
    return walk(w, 0, remaining);
}

/* The first value, replaced by every later one greater than the largest so far: NaN only
 * when the first one is, the largest other value otherwise. Four lanes keep four such
 * maxima, which may differ from one pass only in the sign of a zero maximum; the threshold
 * made from it compares the same either way. */
static float largest(const float* s, int n)
{
    float max = s[0];
    int i = 1;
#if defined(__SSE2__)
    if (max == max) {
        float lanes[4];
        int k;
        /* maxps takes its second operand, the maximum so far, when the new value is NaN. */
        __m128 acc = _mm_set1_ps(max);
        for (; i + 4 <= n; i += 4)
            acc = _mm_max_ps(_mm_loadu_ps(s + i), acc);
        _mm_storeu_ps(lanes, acc);
        for (k = 0; k < 4; ++k)
            if (lanes[k] > max)
                max = lanes[k];
    }
#endif
    for (; i < n; ++i)
        if (s[i] > max)
            max = s[i];
    return max;
}

/* With fewer than one bin in ORVEL_FEW_TO_DO to do, a walk of a linked channel's own bins
 * takes the heap at once: the sorted walk ranks every bin of the frame first, which costs
 * more than the heap's few steps. Both give the same phases. Instructions in the PGHI,
 * linked, 3 s of the music-like signal at stretch 1.25 (callgrind): 767M with the heap below
 * one in three, 878M with the sorted walk always. */
#define ORVEL_FEW_TO_DO 3

/* The magnitude at or below which a bin of the frame s (two frames of M2) takes a random
 * phase. */
static float tolerance_threshold(const orvel_rtpghiupdate_state_s* p, const float* s)
{
    return (float)((double)largest(s, 2 * (p->M / 2 + 1)) * p->tol);
}

/* The bins an integration takes, by the ways own gives them: every bin (own unread); a
 * linked channel's own bins, own[m] set, the others given, their phases in phaseOut already
 * and passed on along frequency like ones the walk gave; or the reference's bins that some
 * channel reads, own[m] 0 (reference_ways), the others left out, their phaseOut kept and no
 * random phase drawn for them. */
typedef enum ways_e { EVERY_BIN, OWN_BINS, READ_BINS } ways_e;

/* The frame's integration of the bins that ways and own take. */
static void integrate_stream(orvel_rtpghiupdate_state_s* p, const float* s, const float* tgradPrev,
                             const float* tgradCur, const float* fgrad, const float* phasePrev,
                             float* phaseOut, int stream, int continues, ways_e ways,
                             const int32_t* own) ORVEL_NONBLOCKING
{
    const int M2 = p->M / 2 + 1;
    int32_t* const mask = p->mask;
    int m, remaining, id, sorted;
    float thr;
    walk_s w;

    orvel_heap_reset_s(p->heap, s);
    thr = tolerance_threshold(p, s);

    /* Every mask entry is set here: -1 below the tolerance, 0 to do, 2 given and 3 left out
     * (which the walk never takes up nor changes). One pass without a branch a bin for each
     * case. */
    remaining = M2;
    if (ways == EVERY_BIN) {
        for (m = 0; m < M2; ++m) {
            const int32_t below = s[M2 + m] <= thr;
            mask[m] = -below;
            remaining -= below;
        }
    } else {
        const int32_t takesOwn = ways == OWN_BINS, other = takesOwn ? 2 : 3;
        for (m = 0; m < M2; ++m) {
            const int32_t below = s[M2 + m] <= thr, taken = (own[m] != 0) == takesOwn;
            mask[m] = taken ? -below : other;
            remaining -= below | !taken;
        }
    }

    /* Every bin above the tolerance starts from its own bin of the previous frame, so every
     * such bin receives a phase before the heap runs dry. The sorted walk takes the heap's
     * order where no tie can decide it, and otherwise hands over to the heap. The sorted
     * walk's phases go to the order's own array, so that phasePrev stays intact for the
     * heap. Given bins start in the front, as bins of the frame whose phase is known. */
    w.s = s;
    w.tgradPrev = tgradPrev;
    w.tgradCur = tgradCur;
    w.fgrad = fgrad;
    w.phasePrev = phasePrev;
    w.mask = mask;
    w.M2 = M2;
    w.heap = p->heap;
    w.order = p->order;
    w.phase = p->order->phase;
    sorted = ways == EVERY_BIN || remaining * ORVEL_FEW_TO_DO >= M2;
    if (!sorted)
        p->order->slots[stream].kept = 0;
    if (sorted && orvel_rtpghiorder_prepare_s(p->order, s, mask, stream, continues)) {
        for (m = 0; ways == OWN_BINS && m < M2; ++m) {
            if (mask[m] == 2) {
                w.phase[m] = phaseOut[m];
                enqueue(p->order, mask, M2 + m);
            }
        }
        sorted = walk_sorted(&w, remaining);
    } else {
        sorted = 0;
    }
    if (sorted && ways == EVERY_BIN) {
        /* Every bin was walked (1) or is below the tolerance (-1), its phase drawn below. */
        memcpy(phaseOut, p->order->phase, (size_t)M2 * sizeof *phaseOut);
    } else if (sorted) {
        const float* walked = p->order->phase;
        for (m = 0; m < M2; ++m)
            phaseOut[m] = mask[m] == 1 ? walked[m] : phaseOut[m];
    } else {
        w.phase = phaseOut;
        for (m = 0; m < M2; ++m)
            if (mask[m] == 0)
                orvel_heap_insert_s(p->heap, m);
        for (m = 0; ways == OWN_BINS && m < M2; ++m)
            if (mask[m] == 2 && can_act(mask, M2, M2 + m))
                orvel_heap_insert_s(p->heap, M2 + m);
        walk_heap(&w, remaining);
    }

    /* The table position wraps around with a comparison rather than a division a bin. */
    id = p->randPhaseId;
    for (m = 0; m < M2; ++m) {
        if (mask[m] == -1) {
            phaseOut[m] = p->randPhase[id];
            id = id + 1 == p->randPhaseLen ? 0 : id + 1;
        }
    }
    p->randPhaseId = id;
}

/* A frame of the stream whose phases nobody reads: the state left as integrate_stream
 * (own null) would leave it for the frames after. Its random phases are those of the bins
 * below the tolerance, counted the same way, and the sort it would have kept is not kept. */
static void skip_stream(orvel_rtpghiupdate_state_s* p, const float* s, int stream)
{
    const int M2 = p->M / 2 + 1;
    const float thr = tolerance_threshold(p, s);
    int m, below = 0;

    for (m = 0; m < M2; ++m)
        below += s[M2 + m] <= thr;
    /* below is at most M2, less than the table's length. */
    p->randPhaseId += below;
    if (p->randPhaseId >= p->randPhaseLen)
        p->randPhaseId -= p->randPhaseLen;
    p->order->slots[stream].kept = 0;
}

void orvel_rtpghiupdate_stream_s(orvel_rtpghiupdate_state_s* p, const float* s, const float* tgrad,
                                 const float* fgrad, const float* phasePrev, float* phaseOut,
                                 int stream, int continues) ORVEL_NONBLOCKING
{
    integrate_stream(p, s, tgrad, tgrad + (p->M / 2 + 1), fgrad, phasePrev, phaseOut, stream,
                     continues, EVERY_BIN, NULL);
}

int orvel_rtpghiupdate_execute_s(orvel_rtpghiupdate_state_s* p, const float* s, const float* tgrad,
                                 const float* fgrad, const float* phasePrev, float* phaseOut) ORVEL_NONBLOCKING
{
    ORVEL_CHECK_NULL(p, "p");
    ORVEL_CHECK_NULL(s, "s");
    ORVEL_CHECK_NULL(tgrad, "tgrad");
    ORVEL_CHECK_NULL(fgrad, "fgrad");
    ORVEL_CHECK_NULL(phasePrev, "phasePrev");
    ORVEL_CHECK_NULL(phaseOut, "phaseOut");

    /* A frame of no stream: nothing is known of the frame before. */
    orvel_rtpghiupdate_stream_s(p, s, tgrad, fgrad, phasePrev, phaseOut, p->order->slotCount - 1, 0);
    return ORVEL_OK;
}

int orvel_rtpghiupdate_done_s(orvel_rtpghiupdate_state_s** p)
{
    orvel_rtpghiupdate_state_s* state;

    ORVEL_CHECK_NULL(p, "p");
    ORVEL_CHECK_NULL(*p, "*p");
    state = *p;
    if (state->heap != NULL)
        orvel_heap_done_s(state->heap);
    orvel_rtpghiorder_done_s(state->order);
    orvel_free(state->mask);
    orvel_free(state->randPhase);
    orvel_free(state);
    *p = NULL;
    return ORVEL_OK;
}

/* The linked mode's buffers, all zero; 0 when memory runs out, with those made so far
 * left for link_done. */
static int link_init(orvel_rtpghilink_s* l, size_t M2, size_t W)
{
    l->sum = (float*)orvel_calloc(2 * M2, sizeof(float));
    l->choice = (int32_t*)orvel_calloc(M2, sizeof(int32_t));
    l->mag = (float*)orvel_calloc(2 * M2, sizeof(float));
    l->ana = (float*)orvel_calloc(3 * M2, sizeof(float));
    l->tgrad = (float*)orvel_calloc(2 * M2, sizeof(float));
    l->fgrad = (float*)orvel_calloc(M2, sizeof(float));
    l->phase = (float*)orvel_calloc(M2, sizeof(float));
    l->coherence = (float*)orvel_calloc(W * 4 * M2, sizeof(float));
    l->own = (int32_t*)orvel_calloc(W * M2, sizeof(int32_t));
    l->others = (float*)orvel_calloc(2 * M2, sizeof(float));
    l->refWays = (int32_t*)orvel_calloc(M2, sizeof(int32_t));
    return l->sum != NULL && l->choice != NULL && l->mag != NULL && l->ana != NULL &&
           l->tgrad != NULL && l->fgrad != NULL && l->phase != NULL && l->coherence != NULL &&
           l->own != NULL && l->others != NULL && l->refWays != NULL;
}

static void link_done(orvel_rtpghilink_s* l)
{
    orvel_free(l->sum);
    orvel_free(l->choice);
    orvel_free(l->mag);
    orvel_free(l->ana);
    orvel_free(l->tgrad);
    orvel_free(l->fgrad);
    orvel_free(l->phase);
    orvel_free(l->coherence);
    orvel_free(l->own);
    orvel_free(l->others);
    orvel_free(l->refWays);
}

int orvel_rtpghi_init_s(int W, int a, int M, double tol, orvel_rtpghi_state_s** p)
{
    orvel_rtpghi_state_s* state;
    int status;

    ORVEL_CHECK_NULL(p, "p");
    ORVEL_CHECK(W <= 0, ORVEL_E_NOT_POSITIVE, "W must be positive");
    ORVEL_CHECK(a <= 0, ORVEL_E_NOT_POSITIVE, "a must be positive (passed %d)", a);
    ORVEL_CHECK(M <= 0, ORVEL_E_NOT_POSITIVE, "M must be positive");
    ORVEL_CHECK(!(tol > 0.0 && tol < 1.0), ORVEL_E_OUT_OF_RANGE, "tol must be in range ]0,1[");

    state = (orvel_rtpghi_state_s*)orvel_calloc(1, sizeof *state);
    ORVEL_CHECK(state == NULL, ORVEL_E_OUT_OF_MEMORY, "Out of memory.");
    /* The update first: it refuses sizes past its random table (and reports that) before
     * anything is allocated for them. */
    status = orvel_rtpghiupdate_init_s(W, M, tol, &state->update);
    if (status == ORVEL_OK) {
        const size_t M2 = (size_t)(M / 2 + 1);
        int linked;
        /* One channel more for the sum of the linked mode. */
        state->mag = (float*)orvel_calloc(((size_t)W + 1) * 3 * M2, sizeof(float));
        state->tgrad = (float*)orvel_calloc((size_t)W * 2 * M2, sizeof(float));
        state->fgrad = (float*)orvel_calloc((size_t)W * M2, sizeof(float));
        state->phase = (float*)orvel_calloc(((size_t)W + 1) * M2, sizeof(float));
        state->anaPhase = (float*)orvel_calloc(((size_t)W + 1) * 3 * M2, sizeof(float));
        linked = link_init(&state->link, M2, (size_t)W);
        if (state->mag == NULL || state->tgrad == NULL || state->fgrad == NULL ||
            state->phase == NULL || state->anaPhase == NULL || !linked) {
            ORVEL_REPORT(ORVEL_E_OUT_OF_MEMORY, "Out of memory.");
            status = ORVEL_E_OUT_OF_MEMORY;
        }
    }
    if (status != ORVEL_OK) {
        orvel_rtpghi_done_s(&state);
        return status;
    }

    state->M = M;
    state->a = a;
    state->W = W;
    state->prevStretch = 1.0;
    state->bins = orvel_rtpghi_bins_get(ORVEL_BINS_BEST);
    *p = state;
    return ORVEL_OK;
}

/* Centred difference along frequency, stretched with the time axis; the edge bins take
 * their own phase times the stretch. */
static void frequency_derivative(const orvel_rtpghi_bins_s* bins, const float* phi, int M2,
                                 double stretch, float* fgrad)
{
    int m;

    /* The difference above bin m is the one below bin m + 1: each is reduced once, the
     * difference between bins m and m + 1 held in fgrad[m + 1] until bin m is done. */
    if (M2 > 2) {
        for (m = 0; m < M2 - 1; ++m)
            fgrad[m + 1] = phi[m + 1] - phi[m];
        bins->reduce_phases(fgrad + 1, M2 - 1);
        for (m = 1; m < M2 - 1; ++m)
            fgrad[m] = (float)((double)(fgrad[m] + fgrad[m + 1]) * 0.5 * stretch);
    }
    fgrad[0] = (float)((double)phi[0] * stretch);
    fgrad[M2 - 1] = (float)((double)phi[M2 - 1] * stretch);
}

/* The hops and phase advances of one call: the frame k-1 put out lies between hops hp
 * (before it, at the previous stretch) and hc (after it, at this call's stretch). */
typedef struct frame_steps_s {
    int hc, hp;
    double S;
    float wc, wp, ws;
    int passThrough;
} frame_steps_s;

/* Each channel on its own. */
static void execute_channels(orvel_rtpghi_state_s* p, const orvel_complex_s* cin,
                             const frame_steps_s* f, orvel_complex_s* cout) ORVEL_NONBLOCKING
{
    const int M2 = p->M / 2 + 1;
    int w;

    for (w = 0; w < p->W; ++w) {
        const float* in = (const float*)cin + 2 * (size_t)w * M2;
        float* out = (float*)cout + 2 * (size_t)w * M2;
        float* mag = p->mag + (size_t)w * 3 * M2;
        float* ana = p->anaPhase + (size_t)w * 3 * M2;
        float* tgrad = p->tgrad + (size_t)w * 2 * M2;
        float* fgrad = p->fgrad + (size_t)w * M2;
        float* phase = p->phase + (size_t)w * M2;

        memmove(mag, mag + M2, 2 * (size_t)M2 * sizeof *mag);
        memmove(ana, ana + M2, 2 * (size_t)M2 * sizeof *ana);
        memmove(tgrad, tgrad + M2, (size_t)M2 * sizeof *tgrad);

        /* The whole input of the channel is read here, before its output is written, so
         * that cout may be cin. */
        p->bins->to_polar(in, M2, mag + 2 * M2, ana + 2 * M2);

        p->bins->time_derivative(ana, ana + M2, ana + 2 * M2, M2, f->hc, f->hp, f->S, f->wc,
                                 f->wp, f->ws, tgrad + M2);

        if (f->passThrough) {
            memcpy(phase, ana + M2, (size_t)M2 * sizeof *phase);
        } else {
            frequency_derivative(p->bins, ana + M2, M2, p->prevStretch, fgrad);
            /* The magnitudes moved up a frame: when the last frame was integrated too, its
             * current frame is this one's previous frame. */
            orvel_rtpghiupdate_stream_s(p->update, mag, tgrad, fgrad, phase, phase, w, p->integrated);
        }

        /* Integrated phases grow by up to pi * a radians per frame; kept unreduced, a float
         * would lose their fractional part within minutes. */
        p->bins->reduce_phases(phase, M2);

        p->bins->to_cartesian(phase, mag + M2, M2, out);
    }
}

/* The linked mode takes the channels' sum as a bin's reference where it holds at least
 * this share of the strongest channel's magnitude: where the channels nearly cancel, the
 * sum's phase says little about any of them (in exact opposition it has none, and a
 * partial there loses 20 dB), and the strongest channel serves instead. Every change of
 * candidate from bin to bin or frame to frame costs per-channel quality. Spectral
 * convergence per channel, linked less unlinked, on a synthesised song at stretches 0.5
 * to 2 (./benchmark): this share +0.7 to +1.1 dB; a quarter +0.7 to +1.2; an eighth +0.7
 * to +1.3; the sum alone +0.8 to +1.3; the strongest channel alone +2.7 to +6.2. */
#define ORVEL_LINK_SUM_SHARE 0.5f

/* Channels within 1 dB of the strongest count as strong as it. */
#define ORVEL_LINK_EQUAL 0.89125f

/* The sum of W channels of M2 interleaved coefficients, added in channel order: the first
 * two in one pass, without a copy of the first before (a single channel is copied). */
static void channel_sum(const float* x, int M2, int W, float* sum)
{
    const size_t n = 2 * (size_t)M2;
    size_t i;
    int w;

    if (W == 1) {
        memcpy(sum, x, n * sizeof *sum);
        return;
    }
    for (i = 0; i < n; ++i)
        sum[i] = x[i] + x[n + i];
    for (w = 2; w < W; ++w)
        for (i = 0; i < n; ++i)
            sum[i] += x[(size_t)w * n + i];
}

/* Frame j (0 for k-2 ... 2 for k) of candidate w's analysis phases in the linked mode. They
 * stay where they were written, and the slot of frame k-2 moves on a frame each frame
 * (link.first), which saves moving them down; so do the sum's magnitudes (mag_frame). */
static float* ana_frame(const orvel_rtpghi_state_s* p, int w, int j)
{
    const size_t M2 = (size_t)(p->M / 2 + 1);
    return p->anaPhase + (size_t)w * 3 * M2 + (size_t)((p->link.first + j) % 3) * M2;
}

/* Frame j of candidate w's magnitudes in the linked mode: the channels' in slot j, moved
 * down each frame as unlinked, since their integration reads frames k-2 and k-1 as one
 * array; the sum's in turn, as the analysis phases. */
static float* mag_frame(const orvel_rtpghi_state_s* p, int w, int j)
{
    const size_t M2 = (size_t)(p->M / 2 + 1);
    const int slot = w == p->W ? (p->link.first + j) % 3 : j;
    return p->mag + (size_t)w * 3 * M2 + (size_t)slot * M2;
}

/* Frame j (0 for k-2, 1 for k-1) of a two-frame history of time derivatives in the linked
 * mode: the slot of frame k-2 alternates (link.tgradFirst), which saves moving k-1 down. */
static float* tgrad_frame(const orvel_rtpghi_state_s* p, float* tgrad, int j)
{
    return tgrad + (size_t)((p->link.tgradFirst + j) & 1) * (size_t)(p->M / 2 + 1);
}

/* The candidates of the linked mode are the channels 0 ... W-1 and their sum, kept as
 * channel W of mag, anaPhase and phase. */
static void candidates_polar(orvel_rtpghi_state_s* p, const orvel_complex_s* cin)
{
    const int M2 = p->M / 2 + 1, W = p->W;
    const float* in = (const float*)cin;
    float* sum = p->link.sum;
    int w;

    channel_sum(in, M2, W, sum);
    /* Frame k-3's slot takes frame k. */
    p->link.first = (p->link.first + 1) % 3;
    for (w = 0; w <= W; ++w) {
        if (w < W) {
            float* mag = p->mag + (size_t)w * 3 * M2;
            memmove(mag, mag + M2, 2 * (size_t)M2 * sizeof *mag);
        }
        p->bins->to_polar(w < W ? in + 2 * (size_t)w * M2 : sum, M2, mag_frame(p, w, 2),
                          ana_frame(p, w, 2));
    }
}

#if defined(__SSE2__)
/* The lanes' bitwise choice of a, b or c where the masks inA, inB (disjoint) say a or b. */
static inline __m128 pick(__m128 inA, __m128 inB, __m128 a, __m128 b, __m128 c)
{
    return _mm_or_ps(_mm_or_ps(_mm_and_ps(inA, a), _mm_and_ps(inB, b)),
                     _mm_andnot_ps(_mm_or_ps(inA, inB), c));
}

/* choose_reference's loop for two channels, four bins at a time from bin 0; returns the bin
 * it stopped at, with *changed. maxps(x, y) is x > y ? x : y, NaN giving y, which is the
 * scalar loop's strongest; the products are the same single-precision ones and compare as
 * they do, a NaN false either way; the candidates' values are moved as bits. So every lane
 * makes the scalar loop's choice and copies. */
static int choose_two_lanes(orvel_rtpghi_state_s* p, int* changed)
{
    const int M2 = p->M / 2 + 1;
    orvel_rtpghilink_s* l = &p->link;
    const __m128 equal = _mm_set1_ps(ORVEL_LINK_EQUAL), share = _mm_set1_ps(ORVEL_LINK_SUM_SHARE);
    const float* mag[3][2];
    const float* ana[3][3];
    __m128i differ = _mm_setzero_si128();
    int m, c, k;

    for (c = 0; c < 3; ++c) {
        for (k = 0; k < 2; ++k)
            mag[c][k] = mag_frame(p, c, k);
        for (k = 0; k < 3; ++k)
            ana[c][k] = ana_frame(p, c, k);
    }
    for (m = 0; m + 4 <= M2; m += 4) {
        const __m128 m0 = _mm_loadu_ps(mag[0][1] + m), m1 = _mm_loadu_ps(mag[1][1] + m);
        const __m128 strongest = _mm_max_ps(m1, m0);
        const __m128 isSum = _mm_cmpge_ps(_mm_loadu_ps(mag[2][1] + m), _mm_mul_ps(share, strongest));
        const __m128 isFirst = _mm_andnot_ps(isSum, _mm_cmpge_ps(m0, _mm_mul_ps(equal, strongest)));
        const __m128 isSecond = _mm_andnot_ps(_mm_or_ps(isSum, isFirst),
                                              _mm_castsi128_ps(_mm_set1_epi32(-1)));
        const __m128i choice = _mm_or_si128(
            _mm_and_si128(_mm_castps_si128(isSecond), _mm_set1_epi32(1)),
            _mm_and_si128(_mm_castps_si128(isSum), _mm_set1_epi32(2)));
        const __m128i before = _mm_loadu_si128((const __m128i*)(l->choice + m));

        differ = _mm_or_si128(differ, _mm_xor_si128(choice, before));
        _mm_storeu_si128((__m128i*)(l->choice + m), choice);
        for (k = 0; k < 2; ++k)
            _mm_storeu_ps(l->mag + (size_t)k * M2 + m,
                          pick(isFirst, isSecond, _mm_loadu_ps(mag[0][k] + m), _mm_loadu_ps(mag[1][k] + m),
                               _mm_loadu_ps(mag[2][k] + m)));
        for (k = 0; k < 3; ++k)
            _mm_storeu_ps(l->ana + (size_t)k * M2 + m,
                          pick(isFirst, isSecond, _mm_loadu_ps(ana[0][k] + m), _mm_loadu_ps(ana[1][k] + m),
                               _mm_loadu_ps(ana[2][k] + m)));
        _mm_storeu_ps(l->phase + m, pick(isFirst, isSecond, _mm_loadu_ps(p->phase + m),
                                         _mm_loadu_ps(p->phase + M2 + m),
                                         _mm_loadu_ps(p->phase + 2 * (size_t)M2 + m)));
    }
    *changed = _mm_movemask_epi8(_mm_cmpeq_epi32(differ, _mm_setzero_si128())) != 0xFFFF;
    return m;
}
#endif

/* Each bin's reference for frame k-1, and its history gathered from that candidate: the
 * magnitudes and analysis phases of frames k-2 ... k and the synthesis phase of k-2. The
 * reference's phases are then those of one signal from frame to frame, even where the
 * choice changes. Returns whether any bin's choice changed since the last frame. */
static int choose_reference(orvel_rtpghi_state_s* p)
{
    const int M2 = p->M / 2 + 1, W = p->W;
    const size_t stride = 3 * (size_t)M2;
    orvel_rtpghilink_s* l = &p->link;
    const float* sum = mag_frame(p, W, 1);
    int m = 0, w, changed = 0;

#if defined(__SSE2__)
    if (W == 2)
        m = choose_two_lanes(p, &changed);
#endif
    for (; m < M2; ++m) {
        const float* mag = p->mag + M2 + m;
        float strongest = mag[0];
        int32_t c = 0;
        for (w = 1; w < W; ++w)
            strongest = mag[(size_t)w * stride] > strongest ? mag[(size_t)w * stride] : strongest;
        /* Of channels about as strong, the first: equal ones would otherwise take turns from
         * bin to bin as their noise decides, and every change of candidate costs quality. */
        while (c < W - 1 && !(mag[(size_t)c * stride] >= ORVEL_LINK_EQUAL * strongest))
            ++c;
        if (sum[m] >= ORVEL_LINK_SUM_SHARE * strongest)
            c = W;
        changed |= l->choice[m] != c;
        l->choice[m] = c;

        l->mag[m] = mag_frame(p, c, 0)[m];
        l->mag[M2 + m] = mag_frame(p, c, 1)[m];
        l->ana[m] = ana_frame(p, c, 0)[m];
        l->ana[M2 + m] = ana_frame(p, c, 1)[m];
        l->ana[2 * M2 + m] = ana_frame(p, c, 2)[m];
        l->phase[m] = p->phase[(size_t)c * M2 + m];
    }
    return changed;
}

/* Where a channel and the other channels are coherent (a source they share, whatever its
 * level and delay between them), the channel is locked to the reference; where they are not
 * (sources of their own, decorrelated noise), their phase relation changes from frame to
 * frame, which a locked channel would follow at the analysis hop instead of the synthesis
 * hop. Locked at every bin, two independent noises came out correlated (0 became +0.34 at
 * stretch 0.5, +0.18 at 0.8), their mono sum 1.26 dB too loud: a wide mix narrowed. So there
 * the channel goes its own way (linked_phases).
 *
 * The coherence is the squared magnitude of the cross-spectrum over the product of the powers,
 * each smoothed from frame to frame by ORVEL_LINK_SMOOTHING of the new value for every
 * synthesis hop's worth of input the frame moves on, at most ORVEL_LINK_SMOOTHING_MOST
 * (smoothing_share); a bin goes its own way below ORVEL_LINK_LOOSE and is locked again above
 * ORVEL_LINK_TOGETHER, so that it does not switch from frame to frame, as each return to the
 * lock is a jump of phase. A bin whose channels are nearly alike, the smoothed power of their
 * difference below ORVEL_LINK_ALIKE of their powers' sum (a centred source: within 2.8 dB at
 * one phase, 18 degrees at one level), stays locked whatever its coherence: its image is the
 * one a listener places most surely, and the lock costs it least.
 *
 * A recorded mix is coherent between its channels only in part, its reverb and wideners
 * sharing some of each bin; set free there, its channels come out nearly uncorrelated. Over
 * 30 s of each of the 17 recordings of Debian's hyperrogue-music at stretches 0.5 to 2
 * (./benchmark), these values keep every recording's L/R correlation within 0.094 of its
 * input's and its mono sum within 0.31 dB, for a median loss of spectral convergence per
 * channel of 0.62 dB against unlinked. The thresholds chosen before for that loss, 0.8 and
 * 0.95 with a share fixed per frame, let the correlation fall by up to 0.35 and the mono sum
 * by 1.18 dB, for 0.18. Thresholds in between trade the one for the other (0.5 and 0.7:
 * 0.142, 0.48 dB, 0.45); these are the lowest measured that keep two independent noises
 * apart (+0.028 at stretch 0.5; 0.3 and 0.5 gave +0.048). */
#define ORVEL_LINK_SMOOTHING 0.3f
#define ORVEL_LINK_SMOOTHING_MOST 0.6f
#define ORVEL_LINK_LOOSE 0.35f
#define ORVEL_LINK_TOGETHER 0.6f
#define ORVEL_LINK_ALIKE 0.05f

/* Whether a bin's channels are nearly alike, from its smoothed sums: the power of their
 * difference, x's power plus y's less twice their cross-spectrum's real part, below
 * ORVEL_LINK_ALIKE of their powers' sum. */
static inline int32_t alike(float crossRe, float power, float othersPower)
{
    const float total = power + othersPower;
    return total - 2.0f * crossRe < ORVEL_LINK_ALIKE * total;
}

/* One bin's smoothed sums of channel x against the others' mean y, the new values' share a,
 * and its way by its coherence: 1 on its own, 0 locked (spread_own then keeps the alike ones
 * locked). The coherence is held against the thresholds without a division; without power
 * (silence, or a single channel) the bin keeps its way. */
static int32_t coherence_bin(float xr, float xi, float yr, float yi, float a, float* crossRe,
                             float* crossIm, float* power, float* othersPower, int32_t own)
{
    float re, im, pw, po, c, powers;

    re = *crossRe + a * ((xr * yr + xi * yi) - *crossRe);
    im = *crossIm + a * ((xi * yr - xr * yi) - *crossIm);
    pw = *power + a * ((xr * xr + xi * xi) - *power);
    po = *othersPower + a * ((yr * yr + yi * yi) - *othersPower);
    *crossRe = re;
    *crossIm = im;
    *power = pw;
    *othersPower = po;
    powers = pw * po;
    c = re * re + im * im;
    return (int32_t)(c < ORVEL_LINK_LOOSE * powers) | (own & (int32_t) !(c > ORVEL_LINK_TOGETHER * powers));
}

/* The ways by coherence made final: a bin whose channels are alike is locked, and a bin next
 * to one going its own way goes its own way too, unless alike: a partial spans a few bins, and
 * where some go their own way and the others stay locked, its bins' phases no longer hold
 * together. The bin then stays on its own until coherent above ORVEL_LINK_TOGETHER, so a
 * region on its own takes in its neighbours of middling coherence from frame to frame.
 * Measured with the thresholds at 0.8 and 0.95, the largest loss of spectral convergence per
 * channel against unlinked on the song, 30 s at stretches 0.5 to 2 (./benchmark): +0.27 dB,
 * without the spread +0.57; the scene +0.69 and +0.70; the largest centre phase error 2.76 and
 * 2.53 degrees; the song's two takes of a guitar part alone, hard left and hard right, +1.57
 * dB, without the spread +4.13. Spread two bins wide, +0.36 dB on the song; spread without
 * holding the bin on its own after, +0.41. own comes marked (marked_way): 2 alike, else 1 on
 * its own by coherence, 0 locked. *any and *all take in whether some bin and whether every bin
 * goes its own way. The SSE2 lanes take the same bits as the scalar loop: the bin before a
 * lane's first is the last of the lanes before, unchanged until they are stored. */
static void spread_own(int M2, int32_t* own, int32_t* any, int32_t* all)
{
    int32_t before = 0, someOwn = 0, everyOwn = 1;
    int m = 0;
#if defined(__SSE2__)
    const __m128i one = _mm_set1_epi32(1), two = _mm_set1_epi32(2), zero = _mm_setzero_si128();
    __m128i last = zero, someLanes = zero, everyLanes = _mm_set1_epi32(-1);
    for (; m + 5 <= M2; m += 4) {
        const __m128i here = _mm_loadu_si128((const __m128i*)(own + m));
        const __m128i after = _mm_loadu_si128((const __m128i*)(own + m + 1));
        const __m128i prior = _mm_or_si128(_mm_slli_si128(here, 4), last);
        const __m128i notAlike = _mm_cmpeq_epi32(_mm_and_si128(here, two), zero);
        const __m128i way = _mm_and_si128(_mm_and_si128(_mm_or_si128(_mm_or_si128(prior, here), after), one),
                                          notAlike);
        last = _mm_srli_si128(here, 12);
        someLanes = _mm_or_si128(someLanes, way);
        everyLanes = _mm_and_si128(everyLanes, way);
        _mm_storeu_si128((__m128i*)(own + m), way);
    }
    if (m > 0)
        before = _mm_cvtsi128_si32(last);
    someOwn = _mm_movemask_epi8(_mm_cmpeq_epi32(someLanes, zero)) != 0xFFFF;
    everyOwn = m == 0 || _mm_movemask_epi8(_mm_cmpeq_epi32(everyLanes, one)) == 0xFFFF;
#endif
    for (; m < M2; ++m) {
        const int32_t here = own[m], after = m + 1 < M2 ? own[m + 1] : 0;
        const int32_t way = ((before | here | after) & 1) & (here != 2);
        before = here;
        own[m] = way;
        someOwn |= way;
        everyOwn &= way;
    }
    *any |= someOwn;
    *all &= everyOwn;
}

/* A bin's way by coherence marked for spread_own: 2 where its channels are alike, else its
 * way (1 on its own, 0 locked). */
static inline int32_t marked_way(int32_t own, float crossRe, float power, float othersPower)
{
    return alike(crossRe, power, othersPower) ? 2 : own;
}

/* Channel x's coherence with y (the other channels' mean), bin by bin, x and y interleaved
 * coefficients, sums four arrays of M2 (cross real, cross imaginary, x's power, y's). The
 * SSE2 lanes run coherence_bin's and alike's single-precision operations one by one in
 * their order (no contraction, each product and sum rounded alone) and compare as they do,
 * a NaN false either way, so every lane gives their bits; the last bins take them
 * themselves. The ways are then made final (spread_own), with *any and *all. */
static void coherence_channel(const float* x, const float* y, int M2, float share, float* sums,
                              int32_t* own, int32_t* any, int32_t* all)
{
    float* crossRe = sums;
    float* crossIm = sums + M2;
    float* power = sums + 2 * M2;
    float* othersPower = sums + 3 * M2;
    int m = 0;
#if defined(__SSE2__)
    const __m128 a = _mm_set1_ps(share), apart = _mm_set1_ps(ORVEL_LINK_LOOSE),
                 together = _mm_set1_ps(ORVEL_LINK_TOGETHER), likeness = _mm_set1_ps(ORVEL_LINK_ALIKE),
                 twice = _mm_set1_ps(2.0f);
    const __m128i one = _mm_set1_epi32(1), two = _mm_set1_epi32(2);
    for (; m + 4 <= M2; m += 4) {
        const __m128 x0 = _mm_loadu_ps(x + 2 * m), x1 = _mm_loadu_ps(x + 2 * m + 4);
        const __m128 y0 = _mm_loadu_ps(y + 2 * m), y1 = _mm_loadu_ps(y + 2 * m + 4);
        const __m128 xr = _mm_shuffle_ps(x0, x1, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 xi = _mm_shuffle_ps(x0, x1, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 yr = _mm_shuffle_ps(y0, y1, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 yi = _mm_shuffle_ps(y0, y1, _MM_SHUFFLE(3, 1, 3, 1));
        __m128 re = _mm_loadu_ps(crossRe + m), im = _mm_loadu_ps(crossIm + m);
        __m128 pw = _mm_loadu_ps(power + m), po = _mm_loadu_ps(othersPower + m);
        __m128 c, powers, total;
        __m128i stillOwn, apartNow, isAlike;
        re = _mm_add_ps(re, _mm_mul_ps(a, _mm_sub_ps(_mm_add_ps(_mm_mul_ps(xr, yr), _mm_mul_ps(xi, yi)), re)));
        im = _mm_add_ps(im, _mm_mul_ps(a, _mm_sub_ps(_mm_sub_ps(_mm_mul_ps(xi, yr), _mm_mul_ps(xr, yi)), im)));
        pw = _mm_add_ps(pw, _mm_mul_ps(a, _mm_sub_ps(_mm_add_ps(_mm_mul_ps(xr, xr), _mm_mul_ps(xi, xi)), pw)));
        po = _mm_add_ps(po, _mm_mul_ps(a, _mm_sub_ps(_mm_add_ps(_mm_mul_ps(yr, yr), _mm_mul_ps(yi, yi)), po)));
        _mm_storeu_ps(crossRe + m, re);
        _mm_storeu_ps(crossIm + m, im);
        _mm_storeu_ps(power + m, pw);
        _mm_storeu_ps(othersPower + m, po);
        powers = _mm_mul_ps(pw, po);
        c = _mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im));
        apartNow = _mm_and_si128(_mm_castps_si128(_mm_cmplt_ps(c, _mm_mul_ps(apart, powers))), one);
        stillOwn = _mm_andnot_si128(_mm_castps_si128(_mm_cmpgt_ps(c, _mm_mul_ps(together, powers))),
                                    _mm_loadu_si128((const __m128i*)(own + m)));
        total = _mm_add_ps(pw, po);
        isAlike = _mm_castps_si128(_mm_cmplt_ps(_mm_sub_ps(total, _mm_mul_ps(twice, re)),
                                                _mm_mul_ps(likeness, total)));
        _mm_storeu_si128((__m128i*)(own + m),
                         _mm_or_si128(_mm_and_si128(isAlike, two),
                                      _mm_andnot_si128(isAlike, _mm_or_si128(apartNow, stillOwn))));
    }
#endif
    for (; m < M2; ++m) {
        const int32_t way = coherence_bin(x[2 * m], x[2 * m + 1], y[2 * m], y[2 * m + 1], share,
                                          crossRe + m, crossIm + m, power + m, othersPower + m, own[m]);
        own[m] = marked_way(way, crossRe[m], power[m], othersPower[m]);
    }
    spread_own(M2, own, any, all);
}

/* The mean of every channel of in but w, interleaved coefficients, in the link's scratch. */
static const float* others_mean(orvel_rtpghi_state_s* p, const float* in, int w)
{
    const int M2 = p->M / 2 + 1;
    const float share = 1.0f / (float)(p->W - 1);
    float* others = p->link.others;
    int v, i;

    memset(others, 0, 2 * (size_t)M2 * sizeof *others);
    for (v = 0; v < p->W; ++v)
        for (i = 0; v != w && i < 2 * M2; ++i)
            others[i] += in[2 * (size_t)v * M2 + i];
    for (i = 0; i < 2 * M2; ++i)
        others[i] *= share;
    return others;
}

/* The share of a frame moving the input on by hop samples in the smoothed sums: a frame
 * that moves it on further weighs more, so that the sums span the same stretch of input at
 * every stretch. With a share fixed per frame, a frame at stretch 0.5 weighed four times the
 * input it does at 2, and a recorded mix lost most of its correlation at 0.5. */
static float smoothing_share(int hop, int a)
{
    const float share = ORVEL_LINK_SMOOTHING * (float)hop / (float)a;

    return share < ORVEL_LINK_SMOOTHING_MOST ? share : ORVEL_LINK_SMOOTHING_MOST;
}

/* Every channel's coherence with the other channels' mean in the newest frame, and its
 * bins' ways from there on. With two channels each one's others are the other channel: the
 * sums of the second are the first's, conjugated and swapped, and give the same ways, so
 * they are made and kept once (own_ways). Identical channels see the same values and take
 * the same ways (two of them are coherent at exactly 1, and alike). The frame moves the input
 * on by hop samples. Returns whether any bin of any channel goes its own way, and *allOwn
 * whether every bin of every channel does. */
static int update_coherence(orvel_rtpghi_state_s* p, const orvel_complex_s* cin, int hop,
                            int* allOwn)
{
    const int M2 = p->M / 2 + 1, W = p->W;
    const float share = smoothing_share(hop, p->a);
    orvel_rtpghilink_s* l = &p->link;
    const float* in = (const float*)cin;
    int32_t found = 0, every = 1;
    int w;

    if (W == 2) {
        coherence_channel(in, in + 2 * (size_t)M2, M2, share, l->coherence, l->own, &found, &every);
    } else {
        for (w = 0; w < W; ++w)
            coherence_channel(in + 2 * (size_t)w * M2, others_mean(p, in, w), M2, share,
                              l->coherence + (size_t)w * 4 * M2, l->own + (size_t)w * M2, &found,
                              &every);
    }
    *allOwn = every;
    return found;
}

/* The synthesis phases of a candidate of analysis phases ana locked to the reference, its
 * analysis phase difference to the reference added to the reference's phase, where own is
 * null or own[m] is 0; phase keeps its value elsewhere. Returns whether own[m] is set at any
 * bin. The SSE2 lanes take the same two single-precision operations in the same order and
 * move the phases kept as bits, so each gives the scalar loop's bits. */
static int32_t lock_phases(const orvel_rtpghilink_s* l, const float* ana, const int32_t* own,
                           int M2, float* phase)
{
    const float* refAna = l->ana + M2;
    int32_t ownHere = 0;
    int m = 0;
#if defined(__SSE2__)
    __m128i anyOwn = _mm_setzero_si128();
    for (; m + 4 <= M2; m += 4) {
        const __m128 locked = _mm_add_ps(_mm_loadu_ps(l->phase + m),
                                         _mm_sub_ps(_mm_loadu_ps(ana + m), _mm_loadu_ps(refAna + m)));
        if (own != NULL) {
            const __m128i o = _mm_loadu_si128((const __m128i*)(own + m));
            const __m128 isOwn = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_cmpeq_epi32(o, _mm_setzero_si128()),
                                                                  _mm_setzero_si128()));
            anyOwn = _mm_or_si128(anyOwn, o);
            _mm_storeu_ps(phase + m, _mm_or_ps(_mm_and_ps(isOwn, _mm_loadu_ps(phase + m)),
                                               _mm_andnot_ps(isOwn, locked)));
        } else {
            _mm_storeu_ps(phase + m, locked);
        }
    }
    ownHere = _mm_movemask_epi8(_mm_cmpeq_epi32(anyOwn, _mm_setzero_si128())) != 0xFFFF;
#endif
    for (; m < M2; ++m) {
        const int32_t o = own != NULL && own[m];
        phase[m] = o ? phase[m] : l->phase[m] + (ana[m] - refAna[m]);
        ownHere |= o;
    }
    return ownHere;
}

/* Channel w's synthesis phases locked to the reference at every bin. */
static void locked_phases(orvel_rtpghi_state_s* p, int w)
{
    const int M2 = p->M / 2 + 1;

    lock_phases(&p->link, ana_frame(p, w, 1), NULL, M2, p->phase + (size_t)w * M2);
}

/* Channel w's ways: with two channels both take the first's (update_coherence). */
static const int32_t* own_ways(const orvel_rtpghi_state_s* p, int w)
{
    return p->link.own + (p->W == 2 ? 0 : (size_t)w * (size_t)(p->M / 2 + 1));
}

/* Whether bin m of frame s (the reference's magnitudes) ends a lobe: a valley, or the last
 * bin. */
static int ends_lobe(const float* s, int M2, int m)
{
    return m == M2 - 1 || (m > 0 && s[m] <= s[m - 1] && s[m] < s[m + 1]);
}

/* The reference's ways for its walk (READ_BINS): 0 where a channel may read its phases,
 * 1 where none does. A channel locked at a bin reads the reference's phase there, which the
 * walk brings along frequency from the bins around it: the walk takes every lobe (the bins up
 * to a valley of the reference's magnitudes) with a bin locked in some channel, and the lobes
 * either side of it. With the thresholds at 0.8 and 0.95, instructions in the PGHI (callgrind,
 * 3 s at stretch 1.25), against the walk over every bin: the scene 856M for 1038M (unlinked
 * 640M), the song 909M for 981M, the recordings 791M for 821M and 917M for 968M, the
 * music-like signal 692M for 685M; spectral convergence per channel within 0.04 dB of it on
 * the five sounds (30 s, stretches 0.5 to 2, ./benchmark).
 * The locked lobes alone took 826M on the scene but cost the song 0.11 dB and the second
 * recording 0.12; the locked bins alone cost the scene 0.50 dB. */
static const int32_t* reference_ways(orvel_rtpghi_state_s* p)
{
    /* With two channels both take the first's ways (own_ways), looked at once. */
    const int M2 = p->M / 2 + 1, distinct = p->W == 2 ? 1 : p->W;
    const float* s = p->link.mag + M2;
    int32_t* refWays = p->link.refWays;
    int32_t locked = 0, lockedLast = 0, lockedBefore = 0;
    int m, w, start = 0, lastStart = 0;

    /* A lobe's bins are settled when the lobe after it ends: whether no channel reads the
     * reference there, from whether some bin is locked in it or in a lobe beside it. The
     * last bin ends the last lobe, which has none after it. */
    for (m = 0; m < M2; ++m) {
        for (w = 0; w < distinct; ++w)
            locked |= own_ways(p, w)[m] == 0;
        if (ends_lobe(s, M2, m)) {
            for (; lastStart < start; ++lastStart)
                refWays[lastStart] = !(lockedBefore | lockedLast | locked);
            lockedBefore = lockedLast;
            lockedLast = locked;
            locked = 0;
            start = m + 1;
        }
    }
    for (; lastStart < M2; ++lastStart)
        refWays[lastStart] = !(lockedBefore | lockedLast);
    return refWays;
}

/* Channel w locked where it is coherent with the others, and its own way elsewhere: an
 * integration of its own bins, from its own magnitudes and derivatives, in which the locked
 * bins are given, so that a bin going its own way next to them starts from them as from any
 * bin done. The channel's phase still holds its previous frame at its own bins. Its own
 * derivatives along the reference's walk instead, without a walk of its own, took 21 %
 * fewer instructions but lost 1.0 to 1.45 dB on independent noises at stretches 0.5 to 1.25
 * (30 s; this way within 0.02 dB), and up to 1.42 dB on the scene. */
static void linked_phases(orvel_rtpghi_state_s* p, int w)
{
    const int M2 = p->M / 2 + 1;
    orvel_rtpghilink_s* l = &p->link;
    const float* ana = ana_frame(p, w, 1);
    const int32_t* own = own_ways(p, w);
    float* phase = p->phase + (size_t)w * M2;
    float* tgrad = p->tgrad + (size_t)w * 2 * M2;

    /* Stream w + 1 continues only from a frame it integrated. */
    if (!lock_phases(l, ana, own, M2, phase)) {
        p->update->order->slots[w + 1].kept = 0;
        return;
    }
    frequency_derivative(p->bins, ana, M2, p->prevStretch, p->fgrad + (size_t)w * M2);
    integrate_stream(p->update, p->mag + (size_t)w * 3 * M2, tgrad_frame(p, tgrad, 0),
                     tgrad_frame(p, tgrad, 1), p->fgrad + (size_t)w * M2, phase, phase, w + 1,
                     p->integrated, OWN_BINS, own);
}

/* Every candidate's synthesis phases: the reference's plus the candidate's analysis phase
 * difference to the reference, so that the phase relations the analysis measured between
 * the channels hold in the output, except where a channel goes its own way; at stretch 1
 * the analysis phases themselves. Channels of the same coefficients have the same analysis
 * phases and ways, so the same steps give them the same bits (and the sum of two equal
 * channels, twice each, has their phases exactly). Where a channel went its own way, the
 * sum's phases are made from the output instead (sum_phases). */
static void candidate_phases(orvel_rtpghi_state_s* p, int passThrough, int anyOwn)
{
    const int M2 = p->M / 2 + 1;
    const int candidates = p->W + (passThrough || !anyOwn);
    int w;

    for (w = 0; w < candidates; ++w) {
        float* phase = p->phase + (size_t)w * M2;
        if (passThrough)
            memcpy(phase, ana_frame(p, w, 1), (size_t)M2 * sizeof *phase);
        else if (w == p->W || !anyOwn)
            locked_phases(p, w);
        else
            linked_phases(p, w);
        p->bins->reduce_phases(phase, M2);
    }
    /* The sum's phases are this frame's. */
    if (candidates > p->W)
        p->link.sumPhasesDue = 0;
}

/* The sum's synthesis phases where a channel went its own way: those of the channels'
 * output sum, so that a reference taken from the sum later carries on from what was put
 * out rather than from a lock that did not hold (without it the scene lost up to 3 dB). */
static void sum_phases(orvel_rtpghi_state_s* p, const orvel_complex_s* cout)
{
    /* The input's sum is made afresh in the next frame before it is read, so it holds the
     * output's sum meanwhile. Its phases are made in the next frame, and only where that
     * frame may read them (due_sum_phases). */
    channel_sum((const float*)cout, p->M / 2 + 1, p->W, p->link.sum);
    p->link.sumPhasesDue = 1;
}

/* The sum's synthesis phases from the last frame's output sum, before the input's sum takes
 * its place. A frame whose every bin goes its own way gathers them into the reference's
 * phases but reads none (execute_linked), so it leaves them unmade: two independent noises
 * take 4 % fewer instructions in the PGHI. The reference's magnitudes are made afresh
 * before they are read, so they take the sum's meanwhile. */
static void due_sum_phases(orvel_rtpghi_state_s* p)
{
    orvel_rtpghilink_s* l = &p->link;

    if (l->sumPhasesDue)
        p->bins->to_polar(l->sum, p->M / 2 + 1, l->mag, p->phase + (size_t)p->W * (p->M / 2 + 1));
    l->sumPhasesDue = 0;
}

/* All channels from one integration of the reference. */
static void execute_linked(orvel_rtpghi_state_s* p, const orvel_complex_s* cin,
                           const frame_steps_s* f, orvel_complex_s* cout) ORVEL_NONBLOCKING
{
    const int M2 = p->M / 2 + 1;
    orvel_rtpghilink_s* l = &p->link;
    int w, changed, anyOwn, allOwn;

    /* The whole input is read here, before any output is written, so that cout may be cin. */
    anyOwn = update_coherence(p, cin, f->hc, &allOwn);
    if (!allOwn)
        due_sum_phases(p);
    candidates_polar(p, cin);
    changed = choose_reference(p);

    /* Frame k-3's slot takes frame k-1. */
    l->tgradFirst ^= 1;
    p->bins->time_derivative(l->ana, l->ana + M2, l->ana + 2 * M2, M2, f->hc, f->hp, f->S,
                             f->wc, f->wp, f->ws, tgrad_frame(p, l->tgrad, 1));
    /* Every frame, so that a channel going its own way finds its last derivative. */
    for (w = 0; w < p->W; ++w)
        p->bins->time_derivative(ana_frame(p, w, 0), ana_frame(p, w, 1), ana_frame(p, w, 2), M2,
                                 f->hc, f->hp, f->S, f->wc, f->wp, f->ws,
                                 tgrad_frame(p, p->tgrad + (size_t)w * 2 * M2, 1));
    if (!f->passThrough && allOwn) {
        /* No bin follows the reference, and the next frame gathers its phases afresh
         * (choose_reference) before it reads them: two independent noises take 24 % fewer
         * instructions in the PGHI. */
        skip_stream(p->update, l->mag, 0);
    } else if (!f->passThrough) {
        /* Where neighbouring bins have different candidates, the difference between them
         * holds the candidates' phase offset, which the integration across them carries
         * on; each bin's derivative from its own candidate alone would not (0.5 to 2.7 dB
         * worse in spectral convergence per channel on the song). */
        frequency_derivative(p->bins, l->ana + M2, M2, p->prevStretch, l->fgrad);
        /* The reference's magnitudes continue the last frame's where every bin kept its
         * candidate. Where some bin goes its own way, the walk takes only the lobes a
         * channel reads. */
        integrate_stream(p->update, l->mag, tgrad_frame(p, l->tgrad, 0),
                         tgrad_frame(p, l->tgrad, 1), l->fgrad, l->phase, l->phase, 0,
                         p->integrated && !changed, anyOwn ? READ_BINS : EVERY_BIN,
                         anyOwn ? reference_ways(p) : NULL);
        p->bins->reduce_phases(l->phase, M2);
    }
    candidate_phases(p, f->passThrough, anyOwn);

    for (w = 0; w < p->W; ++w)
        p->bins->to_cartesian(p->phase + (size_t)w * M2, p->mag + (size_t)w * 3 * M2 + M2, M2,
                              (float*)cout + 2 * (size_t)w * M2);
    if (!f->passThrough && anyOwn)
        sum_phases(p, cout);
}

int orvel_rtpghi_execute_s(orvel_rtpghi_state_s* p, const orvel_complex_s* cin, double stretch,
                           orvel_complex_s* cout) ORVEL_NONBLOCKING
{
    frame_steps_s f;

    ORVEL_CHECK_NULL(p, "p");
    ORVEL_CHECK_NULL(cin, "cin");
    ORVEL_CHECK_NULL(cout, "cout");
    /* The stretch is a / h for a whole analysis hop h; a value that is not positive and
     * finite, or so small that its hop leaves the int range, has no hop to round to. */
    ORVEL_CHECK(!(stretch > 0.0 && stretch <= DBL_MAX && p->a / stretch < INT_MAX),
                ORVEL_E_OUT_OF_RANGE, "stretch must be positive and finite");
    /* Above 2a the hop rounds to 0, and the time derivative would divide by it. */
    ORVEL_CHECK(stretch > 2.0 * p->a, ORVEL_E_OUT_OF_RANGE,
                "stretch must be at most twice the synthesis hop (passed %g)", stretch);

    f.passThrough = fabs(stretch - 1.0) < ORVEL_PASS_THROUGH && !(p->keepIntegrating && p->integrated);
    f.hc = (int)round(p->a / stretch);
    f.hp = (int)round(p->a / p->prevStretch);
    f.S = p->prevStretch * f.hp;
    f.wc = (float)(ORVEL_TWO_PI * f.hc / p->M);
    f.wp = (float)(ORVEL_TWO_PI * f.hp / p->M);
    f.ws = (float)(f.S * ORVEL_TWO_PI / p->M);

    p->started = 1;
    if (p->linked)
        execute_linked(p, cin, &f, cout);
    else
        execute_channels(p, cin, &f, cout);
    p->integrated = !f.passThrough;
    p->prevStretch = stretch;
    return ORVEL_OK;
}

int orvel_rtpghi_setlinked_s(orvel_rtpghi_state_s* p, int linked)
{
    ORVEL_CHECK_NULL(p, "p");
    ORVEL_CHECK(linked != 0 && linked != 1, ORVEL_E_OUT_OF_RANGE,
                "linked must be 0 or 1 (passed %d)", linked);
    /* Neither mode keeps the other's history of phases and derivatives. */
    ORVEL_CHECK(p->started && linked != p->linked, ORVEL_E_OUT_OF_RANGE,
                "the channels can be linked or unlinked only before the first frame");
    p->linked = linked;
    return ORVEL_OK;
}

int orvel_rtpghi_setkeepintegrating_s(orvel_rtpghi_state_s* p, int keep)
{
    ORVEL_CHECK_NULL(p, "p");
    ORVEL_CHECK(keep != 0 && keep != 1, ORVEL_E_OUT_OF_RANGE,
                "keep must be 0 or 1 (passed %d)", keep);
    p->keepIntegrating = keep;
    return ORVEL_OK;
}

/* Zeroes n floats. */
static void clear(float* x, size_t n) ORVEL_NONBLOCKING
{
    memset(x, 0, n * sizeof *x);
}

int orvel_rtpghi_reset_s(orvel_rtpghi_state_s* p) ORVEL_NONBLOCKING
{
    size_t M2, W;

    ORVEL_CHECK_NULL(p, "p");
    M2 = (size_t)(p->M / 2 + 1);
    W = (size_t)p->W;
    /* The history init's calloc left zero; the sorts kept are not used again, as the first
     * frame after does not continue one (integrated 0). started stays, and linked with it. */
    clear(p->mag, (W + 1) * 3 * M2);
    clear(p->tgrad, W * 2 * M2);
    clear(p->fgrad, W * M2);
    clear(p->phase, (W + 1) * M2);
    clear(p->anaPhase, (W + 1) * 3 * M2);
    clear(p->link.sum, 2 * M2);
    memset(p->link.choice, 0, M2 * sizeof *p->link.choice);
    clear(p->link.mag, 2 * M2);
    clear(p->link.ana, 3 * M2);
    clear(p->link.tgrad, 2 * M2);
    clear(p->link.fgrad, M2);
    clear(p->link.phase, M2);
    p->link.first = 0;
    p->link.tgradFirst = 0;
    p->link.sumPhasesDue = 0;
    clear(p->link.coherence, W * 4 * M2);
    memset(p->link.own, 0, W * M2 * sizeof *p->link.own);
    p->prevStretch = 1.0;
    p->integrated = 0;
    p->update->randPhaseId = 0;
    return ORVEL_OK;
}

int orvel_rtpghi_done_s(orvel_rtpghi_state_s** p)
{
    orvel_rtpghi_state_s* state;

    ORVEL_CHECK_NULL(p, "p");
    ORVEL_CHECK_NULL(*p, "*p");
    state = *p;
    if (state->update != NULL)
        orvel_rtpghiupdate_done_s(&state->update);
    orvel_free(state->mag);
    orvel_free(state->tgrad);
    orvel_free(state->fgrad);
    orvel_free(state->phase);
    orvel_free(state->anaPhase);
    link_done(&state->link);
    orvel_free(state);
    *p = NULL;
    return ORVEL_OK;
}

double orvel_rtpghi_getstretch_s(const orvel_rtpghi_state_s* p)
{
    return p->prevStretch;
}

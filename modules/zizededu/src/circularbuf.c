/* Analysis and synthesis FIFOs: multichannel rings of floats with one slot always empty,
 * so that readIdx == writeIdx means empty. Channel c occupies buf[c*bufLen .. c*bufLen +
 * bufLen - 1]. Every move into or out of a ring is split into at most two contiguous runs
 * (up to the ring's end, then from its start), never indexed modulo per sample. */
#include "circularbuf.h"
#include "circularbuf_room.h"

#include <limits.h>
#include <stdint.h>
#include <string.h>

#include "internal.h"

struct orvel_analysis_fifo_state_s {
    int winLen;
    int readchanstride; /* distance between channels in the frame buffer read fills */
    int hop;
    float* buf;
    int bufLen;
    int readIdx;  /* first sample of the next frame */
    int writeIdx; /* where the next written sample goes */
    int numChans;
    int procDelay; /* the zeros buffered from the start */
};

struct orvel_synthesis_fifo_state_s {
    int winLen;
    int writechanstride; /* distance between channels in the frame buffer write consumes */
    int hop;
    float* buf;
    int bufLen;
    int readIdx;  /* next sample to hand out; samples up to writeIdx are final */
    int writeIdx; /* where the next frame starts; partial sums from here on */
    int numChans;
};

/* ---- ring arithmetic ---------------------------------------------------------------- */

/* (to - from) mod len for indices inside the ring. */
static int ring_distance(int from, int to, int len)
{
    return to >= from ? to - from : len - (from - to);
}

/* (readIdx - writeIdx - 1) mod len: what can still be written with one slot left empty. */
static int ring_room(int readIdx, int writeIdx, int len)
{
    return ring_distance(writeIdx, readIdx, len) - 1 + (readIdx == writeIdx ? len : 0);
}

/* (idx + n) mod len for 0 <= idx < len and 0 <= n < len, without overflowing. */
static int ring_advance(int idx, int n, int len)
{
    return idx < len - n ? idx + n : idx - (len - n);
}

/* Length of the first of the two runs that n samples from start occupy. */
static int first_run(int start, int n, int len)
{
    return n < len - start ? n : len - start;
}

static void ring_put(float* ring, int len, int start, const float* src, int n)
{
    const int first = first_run(start, n, len);
    memcpy(ring + start, src, (size_t)first * sizeof(float));
    memcpy(ring, src + first, (size_t)(n - first) * sizeof(float));
}

static void ring_zero(float* ring, int len, int start, int n)
{
    const int first = first_run(start, n, len);
    memset(ring + start, 0, (size_t)first * sizeof(float));
    memset(ring, 0, (size_t)(n - first) * sizeof(float));
}

static void ring_get(const float* ring, int len, int start, float* dst, int n)
{
    const int first = first_run(start, n, len);
    memcpy(dst, ring + start, (size_t)first * sizeof(float));
    memcpy(dst + first, ring, (size_t)(n - first) * sizeof(float));
}

static void add_run(float* restrict dst, const float* restrict src, int n)
{
    int k;
    for (k = 0; k < n; k++)
        dst[k] += src[k];
}

static void ring_add(float* ring, int len, int start, const float* src, int n)
{
    const int first = first_run(start, n, len);
    add_run(ring + start, src, first);
    add_run(ring, src + first, n - first);
}

static float* channel(float* buf, int bufLen, int c)
{
    return buf + (size_t)c * (size_t)bufLen;
}

/* Zeroed ring storage of numChans channels of bufLen samples (bufLen given in 64 bits so
 * that an impossible size is refused here rather than wrapping). */
static float* alloc_ring(long long bufLen, int numChans)
{
    if (bufLen > INT_MAX || (size_t)bufLen > SIZE_MAX / sizeof(float) / (size_t)numChans)
        return NULL;
    return (float*)orvel_calloc((size_t)numChans * (size_t)bufLen, sizeof(float));
}

/* ---- analysis FIFO ------------------------------------------------------------------ */

int orvel_analysis_fifo_init_s(int fifoLen, int procDelay, int winLen, int hop, int numChans,
                               orvel_analysis_fifo_state_s** pout)
{
    orvel_analysis_fifo_state_s* p;

    ORVEL_CHECK_NULL(pout, "pout");
    ORVEL_CHECK(fifoLen <= 0, ORVEL_E_NOT_POSITIVE, "fifoLen must be positive");
    ORVEL_CHECK(winLen <= 0, ORVEL_E_NOT_POSITIVE, "winLen must be positive");
    ORVEL_CHECK(hop <= 0, ORVEL_E_NOT_POSITIVE, "hop must be positive");
    ORVEL_CHECK(procDelay <= 0, ORVEL_E_NOT_POSITIVE, "procDelay must be positive");
    ORVEL_CHECK(numChans <= 0, ORVEL_E_NOT_POSITIVE, "numChans must be positive");
    ORVEL_CHECK(fifoLen - 1 <= winLen, ORVEL_E_TOO_SMALL, "fifoLen must be bugger than winLen+1");
    /* The pre-fill must fit the ring, or the read index would start outside it. */
    ORVEL_CHECK(procDelay > fifoLen, ORVEL_E_BAD_LENGTH, "procDelay must not exceed fifoLen");

    p = (orvel_analysis_fifo_state_s*)orvel_calloc(1, sizeof *p);
    ORVEL_CHECK(p == NULL, ORVEL_E_OUT_OF_MEMORY, "Out of memory.");
    p->buf = alloc_ring((long long)fifoLen + 1, numChans);
    if (p->buf == NULL) {
        ORVEL_REPORT(ORVEL_E_OUT_OF_MEMORY, "Out of memory.");
        orvel_analysis_fifo_done_s(&p);
        return ORVEL_E_OUT_OF_MEMORY;
    }

    p->bufLen = fifoLen + 1;
    /* procDelay zero samples are buffered from the start: the processing delay. */
    p->procDelay = procDelay;
    p->readIdx = p->bufLen - procDelay;
    p->writeIdx = 0;
    p->hop = hop;
    p->winLen = winLen;
    p->readchanstride = winLen;
    p->numChans = numChans;
    *pout = p;
    return ORVEL_OK;
}

int orvel_analysis_fifo_write_s(orvel_analysis_fifo_state_s* p, const float* const buf[], int bufLen,
                                int W) ORVEL_NONBLOCKING
{
    int n, c, w;

    ORVEL_CHECK_NULL(p, "p");
    ORVEL_CHECK_NULL(buf, "buf");
    ORVEL_CHECK(bufLen < 0, ORVEL_E_NOT_POSITIVE, "bufLen must be positive.");
    ORVEL_CHECK(W <= 0, ORVEL_E_NOT_POSITIVE, "W must be positive.");
    if (bufLen == 0)
        return 0;
    for (w = 0; w < W; w++)
        ORVEL_CHECK_NULL(buf[w], "buf[w]");

    n = ring_room(p->readIdx, p->writeIdx, p->bufLen);
    if (bufLen < n)
        n = bufLen;

    for (c = 0; c < p->numChans; c++) {
        float* ring = channel(p->buf, p->bufLen, c);
        if (c < W)
            ring_put(ring, p->bufLen, p->writeIdx, buf[c], n);
        else
            ring_zero(ring, p->bufLen, p->writeIdx, n);
    }
    p->writeIdx = ring_advance(p->writeIdx, n, p->bufLen);
    return n;
}

int orvel_analysis_fifo_read_s(orvel_analysis_fifo_state_s* p, float* buf) ORVEL_NONBLOCKING
{
    int available, c;

    ORVEL_CHECK_NULL(p, "p");
    ORVEL_CHECK_NULL(buf, "buf");

    available = ring_distance(p->readIdx, p->writeIdx, p->bufLen);
    if (available < p->winLen || available < p->hop)
        return 0;

    for (c = 0; c < p->numChans; c++)
        ring_get(channel(p->buf, p->bufLen, c), p->bufLen, p->readIdx,
                 buf + (size_t)c * (size_t)p->readchanstride, p->winLen);
    p->readIdx = ring_advance(p->readIdx, p->hop, p->bufLen);
    return p->winLen;
}

int orvel_analysis_fifo_held_s(const orvel_analysis_fifo_state_s* p) ORVEL_NONBLOCKING
{
    ORVEL_CHECK_NULL(p, "p");
    return ring_distance(p->readIdx, p->writeIdx, p->bufLen);
}

int orvel_analysis_fifo_reset_s(orvel_analysis_fifo_state_s* p) ORVEL_NONBLOCKING
{
    ORVEL_CHECK_NULL(p, "p");
    /* The whole ring is cleared, the pre-fill with it, as init's calloc left it. */
    memset(p->buf, 0, (size_t)p->numChans * (size_t)p->bufLen * sizeof(float));
    p->readIdx = p->bufLen - p->procDelay;
    p->writeIdx = 0;
    return ORVEL_OK;
}

int orvel_analysis_fifo_sethop_s(orvel_analysis_fifo_state_s* p, int hop)
{
    ORVEL_CHECK_NULL(p, "p");
    ORVEL_CHECK(hop <= 0, ORVEL_E_NOT_POSITIVE, "hop must be positive");
    p->hop = hop;
    return ORVEL_OK;
}

int orvel_analysis_fifo_done_s(orvel_analysis_fifo_state_s** p)
{
    ORVEL_CHECK_NULL(p, "p");
    ORVEL_CHECK_NULL(*p, "*p");
    orvel_free((*p)->buf);
    orvel_free(*p);
    *p = NULL;
    return ORVEL_OK;
}

/* ---- synthesis FIFO ----------------------------------------------------------------- */

int orvel_synthesis_fifo_init_s(int fifoLen, int winLen, int hop, int numChans,
                                orvel_synthesis_fifo_state_s** pout)
{
    orvel_synthesis_fifo_state_s* p;
    const long long bufLen = (long long)fifoLen + winLen + 1;

    ORVEL_CHECK_NULL(pout, "pout");
    ORVEL_CHECK(fifoLen <= 0, ORVEL_E_NOT_POSITIVE, "fifoLen must be positive");
    ORVEL_CHECK(winLen <= 0, ORVEL_E_NOT_POSITIVE, "winLen must be positive");
    ORVEL_CHECK(hop <= 0, ORVEL_E_NOT_POSITIVE, "hop must be positive");
    ORVEL_CHECK(numChans <= 0, ORVEL_E_NOT_POSITIVE, "numChans must be positive");
    ORVEL_CHECK(fifoLen - 1 <= winLen, ORVEL_E_TOO_SMALL, "fifoLen must be bugger than winLen+1");

    p = (orvel_synthesis_fifo_state_s*)orvel_calloc(1, sizeof *p);
    ORVEL_CHECK(p == NULL, ORVEL_E_OUT_OF_MEMORY, "Out of memory.");
    p->buf = alloc_ring(bufLen, numChans);
    if (p->buf == NULL) {
        ORVEL_REPORT(ORVEL_E_OUT_OF_MEMORY, "Out of memory.");
        orvel_synthesis_fifo_done_s(&p);
        return ORVEL_E_OUT_OF_MEMORY;
    }

    p->bufLen = (int)bufLen;
    p->readIdx = 0;
    p->writeIdx = 0;
    p->winLen = winLen;
    p->hop = hop;
    p->writechanstride = winLen;
    p->numChans = numChans;
    *pout = p;
    return ORVEL_OK;
}

/* The frame must fit, and so must the advance: a hop past the free room would carry
 * writeIdx over readIdx and turn unread samples into free room. */
static int frame_fits(const orvel_synthesis_fifo_state_s* p)
{
    const int room = ring_room(p->readIdx, p->writeIdx, p->bufLen);
    return room >= p->winLen && room >= p->hop;
}

int orvel_synthesis_fifo_hasroom_s(const orvel_synthesis_fifo_state_s* p) ORVEL_NONBLOCKING
{
    ORVEL_CHECK_NULL(p, "p");
    return frame_fits(p);
}

int orvel_synthesis_fifo_held_s(const orvel_synthesis_fifo_state_s* p) ORVEL_NONBLOCKING
{
    ORVEL_CHECK_NULL(p, "p");
    return ring_distance(p->readIdx, p->writeIdx, p->bufLen);
}

int orvel_synthesis_fifo_write_s(orvel_synthesis_fifo_state_s* p, const float* buf) ORVEL_NONBLOCKING
{
    int c;

    ORVEL_CHECK_NULL(p, "p");
    ORVEL_CHECK_NULL(buf, "buf");

    if (!frame_fits(p))
        return 0;

    for (c = 0; c < p->numChans; c++)
        ring_add(channel(p->buf, p->bufLen, c), p->bufLen, p->writeIdx,
                 buf + (size_t)c * (size_t)p->writechanstride, p->winLen);
    p->writeIdx = ring_advance(p->writeIdx, p->hop, p->bufLen);
    return p->winLen;
}

int orvel_synthesis_fifo_read_s(orvel_synthesis_fifo_state_s* p, int bufLen, int W, float* const buf[]) ORVEL_NONBLOCKING
{
    int n, c, w;

    ORVEL_CHECK_NULL(p, "p");
    ORVEL_CHECK_NULL(buf, "buf");
    ORVEL_CHECK(W <= 0, ORVEL_E_NOT_POSITIVE, "W must be positive.");
    ORVEL_CHECK(bufLen < 0, ORVEL_E_NOT_POSITIVE, "bufLen must be positive.");
    if (bufLen == 0)
        return 0;
    for (w = 0; w < W; w++)
        ORVEL_CHECK_NULL(buf[w], "buf[w]");
    ORVEL_CHECK(W > p->numChans, ORVEL_E_BAD_LENGTH, "W must not exceed numChans");

    n = ring_distance(p->readIdx, p->writeIdx, p->bufLen);
    if (bufLen < n)
        n = bufLen;

    for (w = 0; w < W; w++)
        ring_get(channel(p->buf, p->bufLen, w), p->bufLen, p->readIdx, buf[w], n);
    /* Every channel's consumed samples are cleared, also those not read, so that later
     * frames are added onto zeros rather than onto stale sums. */
    for (c = 0; c < p->numChans; c++)
        ring_zero(channel(p->buf, p->bufLen, c), p->bufLen, p->readIdx, n);
    p->readIdx = ring_advance(p->readIdx, n, p->bufLen);
    return n;
}

int orvel_synthesis_fifo_reset_s(orvel_synthesis_fifo_state_s* p) ORVEL_NONBLOCKING
{
    ORVEL_CHECK_NULL(p, "p");
    /* The partial sums beyond writeIdx go too: the next frame is added onto zeros. */
    memset(p->buf, 0, (size_t)p->numChans * (size_t)p->bufLen * sizeof(float));
    p->readIdx = 0;
    p->writeIdx = 0;
    return ORVEL_OK;
}

int orvel_synthesis_fifo_done_s(orvel_synthesis_fifo_state_s** p)
{
    ORVEL_CHECK_NULL(p, "p");
    ORVEL_CHECK_NULL(*p, "*p");
    orvel_free((*p)->buf);
    orvel_free(*p);
    *p = NULL;
    return ORVEL_OK;
}

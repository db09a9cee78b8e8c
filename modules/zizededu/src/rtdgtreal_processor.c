/* The block processor: input blocks go into an analysis FIFO; every complete frame is
 * transformed forward for all channels, handed to the coefficient callback, transformed
 * back and overlap-added into a synthesis FIFO, from which each call reads its output.
 * Input and output lengths per call are independent, so the analysis hop can differ from
 * the synthesis hop. */
#include "rtdgtreal.h"

#include <limits.h>
#include <string.h>

#include "circularbuf.h"
#include "circularbuf_room.h"
#include "gabdual_painless.h"
#include "internal.h"

typedef int transform_execute(const orvel_rtdgtreal_plan_s* p, const void* in, int W, void* out);

struct orvel_rtdgtreal_processor_state_s {
    orvel_rtdgtreal_processor_callback* callback; /* null: the copy callback */
    void* userdata;
    orvel_analysis_fifo_state_s* fwdfifo;
    orvel_synthesis_fifo_state_s* backfifo;
    orvel_rtdgtreal_plan_s* fwdtra;
    orvel_rtdgtreal_plan_s* backtra;
    transform_execute* fwdtraExecute;
    transform_execute* backtraExecute;
    float* frameBuf;          /* numChans frames of the window length, back to back */
    float* frameNext;         /* the same, for the frame read while another is in flight */
    orvel_complex_s* coefIn;  /* numChans blocks of M2 coefficients */
    orvel_complex_s* coefOut;
    int bufLenMax;
    float** ownedBufs; /* windows made by init_win, freed at done */
    int ownedBufCount;
    int numChans;
    int M2;
    int a;
    int gl;
    int started;          /* 1 once execute has been called with samples to move */
    double frameValue;    /* given to the frames read from now on */
    double pendingValue;  /* the value of the frame in flight, or of the last one */
    /* Split frames: one frame in flight, whose stages (the forward transform of each channel,
     * the callback, the inverse transform of each channel) run a few per call; it goes to the
     * synthesis FIFO when the next frame is read. */
    int split;
    int pending;          /* 1 while frameBuf holds a frame in flight or done and not written */
    int stage;            /* the frame's next stage, 0 ... 2 numChans + 1 (done) */
    long long credit;     /* output samples owed stage work, times the stages per frame */
};

int orvel_rtdgtreal_processor_copycallback(void* userdata, const orvel_complex_s* in, int M2, int W,
                                           orvel_complex_s* out)
{
    (void)userdata;
    ORVEL_CHECK_NULL(in, "in");
    ORVEL_CHECK_NULL(out, "out");
    ORVEL_CHECK(M2 <= 0, ORVEL_E_NOT_POSITIVE, "M2 must be positive");
    ORVEL_CHECK(W <= 0, ORVEL_E_NOT_POSITIVE, "W must be positive");
    if (in != out)
        memcpy(out, in, (size_t)M2 * (size_t)W * sizeof(orvel_complex_s));
    return ORVEL_OK;
}

int orvel_rtdgtreal_processor_init_s(const float* ga, int gla, const float* gs, int gls, int a, int M,
                                     int numChans, int bufLenMax, int procdelay,
                                     orvel_rtdgtreal_processor_state_s** pout)
{
    orvel_rtdgtreal_processor_state_s* p;
    size_t coefs;
    int status = ORVEL_OK;

    ORVEL_CHECK_NULL(pout, "pout");
    ORVEL_CHECK_NULL(ga, "ga");
    ORVEL_CHECK_NULL(gs, "gs");
    ORVEL_CHECK(gla <= 0, ORVEL_E_BAD_LENGTH, "gla must be positive");
    ORVEL_CHECK(gls <= 0, ORVEL_E_BAD_LENGTH, "gls must be positive");
    /* Both FIFOs and both transforms work with one frame length. */
    ORVEL_CHECK(gla != gls, ORVEL_E_BAD_LENGTH, "gla must equal gls");
    ORVEL_CHECK(procdelay < gla || (long long)procdelay > (long long)bufLenMax + gla - 1,
                ORVEL_E_BAD_LENGTH, "procdelay must be at least the window length at most the bufLenMax");
    ORVEL_CHECK(a <= 0, ORVEL_E_NOT_POSITIVE, "a must be positive");
    ORVEL_CHECK(numChans <= 0, ORVEL_E_NOT_POSITIVE, "numChans must be positive");
    ORVEL_CHECK(M <= 0, ORVEL_E_BAD_LENGTH, "M must be positive");
    ORVEL_CHECK(bufLenMax <= 0, ORVEL_E_NOT_POSITIVE, "bufLenMax must be positive");

    p = (orvel_rtdgtreal_processor_state_s*)orvel_calloc(1, sizeof *p);
    ORVEL_CHECK(p == NULL, ORVEL_E_OUT_OF_MEMORY, "Out of memory.");
    p->numChans = numChans;
    p->M2 = M / 2 + 1;
    p->bufLenMax = bufLenMax;
    p->a = a;
    p->gl = gla;
    p->frameValue = 1.0;
    p->pendingValue = 1.0;

    coefs = (size_t)numChans * (size_t)p->M2;
    p->coefIn = (orvel_complex_s*)orvel_calloc(coefs, sizeof(orvel_complex_s));
    p->coefOut = (orvel_complex_s*)orvel_calloc(coefs, sizeof(orvel_complex_s));
    p->frameBuf = (float*)orvel_calloc((size_t)numChans * (size_t)gla, sizeof(float));
    p->frameNext = (float*)orvel_calloc((size_t)numChans * (size_t)gla, sizeof(float));
    /* Both rings hold a block of bufLenMax samples beyond the processing delay (at least a
     * frame), so that a full block fits from the first call on, pre-fill included. A length
     * past the int range cannot exist: it is refused as memory that cannot be had. */
    if (p->coefIn == NULL || p->coefOut == NULL || p->frameBuf == NULL || p->frameNext == NULL ||
        (long long)bufLenMax + procdelay > INT_MAX) {
        ORVEL_REPORT(ORVEL_E_OUT_OF_MEMORY, "Out of memory.");
        status = ORVEL_E_OUT_OF_MEMORY;
    }
    if (status == ORVEL_OK)
        status = orvel_analysis_fifo_init_s(bufLenMax + procdelay, procdelay, gla, a, numChans,
                                            &p->fwdfifo);
    if (status == ORVEL_OK)
        status = orvel_synthesis_fifo_init_s(bufLenMax + procdelay, gla, a, numChans, &p->backfifo);
    if (status == ORVEL_OK)
        status = orvel_rtdgtreal_commoninit_s(ga, gla, M, ORVEL_TRANSFORM_FORWARD, &p->fwdtra);
    if (status == ORVEL_OK)
        status = orvel_rtdgtreal_commoninit_s(gs, gls, M, ORVEL_TRANSFORM_INVERSE, &p->backtra);
    if (status != ORVEL_OK) {
        orvel_rtdgtreal_processor_done_s(&p);
        return status;
    }

    p->fwdtraExecute = orvel_rtdgtreal_execute_s;
    p->backtraExecute = orvel_rtidgtreal_execute_s;
    *pout = p;
    return ORVEL_OK;
}

int orvel_rtdgtreal_processor_init_win_s(orvel_firwin win, int gl, int a, int M, int numChans,
                                         int bufLenMax, int procdelay,
                                         orvel_rtdgtreal_processor_state_s** pout)
{
    float* g;
    float* gd;
    float** list;
    int status = ORVEL_OK;

    ORVEL_CHECK_NULL(pout, "pout");
    ORVEL_CHECK(gl <= 0, ORVEL_E_BAD_LENGTH, "gl must be positive");
    ORVEL_CHECK(a <= 0, ORVEL_E_NOT_POSITIVE, "a must be positive");
    ORVEL_CHECK(M <= 0, ORVEL_E_BAD_LENGTH, "M must be positive");
    ORVEL_CHECK(numChans <= 0, ORVEL_E_NOT_POSITIVE, "numChans must be positive");

    /* The windows, and the list through which the processor owns them once it is made. */
    g = (float*)orvel_malloc((size_t)gl * sizeof(float));
    gd = (float*)orvel_malloc((size_t)gl * sizeof(float));
    list = (float**)orvel_malloc(2 * sizeof(float*));
    if (g == NULL || gd == NULL || list == NULL) {
        ORVEL_REPORT(ORVEL_E_OUT_OF_MEMORY, "Out of memory.");
        status = ORVEL_E_OUT_OF_MEMORY;
    }
    if (status == ORVEL_OK)
        status = orvel_firwin_s(win, gl, g);
    if (status == ORVEL_OK)
        status = orvel_gabdual_painless_s(g, gl, a, M, gd);
    if (status == ORVEL_OK)
        status = orvel_rtdgtreal_processor_init_s(g, gl, gd, gl, a, M, numChans, bufLenMax,
                                                  procdelay, pout);
    if (status != ORVEL_OK) {
        orvel_free(list);
        orvel_free(gd);
        orvel_free(g);
        return status;
    }

    list[0] = g;
    list[1] = gd;
    (*pout)->ownedBufs = list;
    (*pout)->ownedBufCount = 2;
    return ORVEL_OK;
}

/* Zeroes samples from .. to-1 of the first n channels. */
static void zero_tail(float* const out[], int n, int from, int to)
{
    int w;
    for (w = 0; w < n; w++)
        memset(out[w] + from, 0, (size_t)(to - from) * sizeof(float));
}

/* Stage k of the frame in frameBuf: the forward transform of channel k, the callback, then
 * the inverse transform of channel k - numChans - 1. A transform of one channel takes the
 * steps of that channel within a transform of all of them, so that the stages give the
 * bits of a whole frame at once. */
static void run_stage(orvel_rtdgtreal_processor_state_s* p, int k) ORVEL_NONBLOCKING
{
    const int W = p->numChans, gl = p->gl;

    if (k < W) {
        p->fwdtraExecute(p->fwdtra, p->frameBuf + (size_t)k * gl, 1, p->coefIn + (size_t)k * p->M2);
    } else if (k == W) {
        orvel_rtdgtreal_processor_callback* callback =
            p->callback != NULL ? p->callback : orvel_rtdgtreal_processor_copycallback;
        callback(p->userdata, p->coefIn, p->M2, W, p->coefOut);
    } else {
        k -= W + 1;
        p->backtraExecute(p->backtra, p->coefOut + (size_t)k * p->M2, 1, p->frameBuf + (size_t)k * gl);
    }
}

/* A frame leaves the analysis FIFO only when the synthesis FIFO can take it back, else it
 * and the input it covers would be lost; it waits there until output is read. This happens
 * when the analysis hop shrinks a lot at once, so that the input already buffered turns
 * into more output than the synthesis FIFO holds. */
static void run_frames(orvel_rtdgtreal_processor_state_s* p) ORVEL_NONBLOCKING
{
    const int stages = 2 * p->numChans + 1;
    int k;

    while (orvel_synthesis_fifo_hasroom_s(p->backfifo) > 0
           && orvel_analysis_fifo_read_s(p->fwdfifo, p->frameBuf) > 0) {
        p->pendingValue = p->frameValue;
        for (k = 0; k < stages; ++k)
            run_stage(p, k);
        orvel_synthesis_fifo_write_s(p->backfifo, p->frameBuf);
    }
}

/* Split frames. The synthesis FIFO took a frame of zeros when splitting was turned on, and
 * each frame goes in when the next one is read, so that every room check and every read
 * sees the same count of samples as without splitting: the output is the same, one hop
 * later. A frame's stages are paid for by the output delivered, all of them by half a hop
 * after it was read, and whatever is left when the next frame comes is done then. */
static void run_split(orvel_rtdgtreal_processor_state_s* p, int outLen) ORVEL_NONBLOCKING
{
    const int stages = 2 * p->numChans + 1;
    float* swap;

    p->credit += 2LL * stages * outLen;
    while (p->pending && p->stage < stages && p->credit >= p->a) {
        run_stage(p, p->stage++);
        p->credit -= p->a;
    }
    if (!p->pending || p->stage == stages)
        p->credit = 0;

    while (orvel_synthesis_fifo_hasroom_s(p->backfifo) > 0
           && orvel_analysis_fifo_read_s(p->fwdfifo, p->frameNext) > 0) {
        if (p->pending) {
            while (p->stage < stages)
                run_stage(p, p->stage++);
            orvel_synthesis_fifo_write_s(p->backfifo, p->frameBuf);
        }
        swap = p->frameBuf, p->frameBuf = p->frameNext, p->frameNext = swap;
        p->pendingValue = p->frameValue;
        p->pending = 1;
        p->stage = 0;
        p->credit = 0;
    }
}

int orvel_rtdgtreal_processor_execute_gen_s(orvel_rtdgtreal_processor_state_s* p,
                                            const float* const in[], int inLen, int chanNo,
                                            int outLen, float* const out[]) ORVEL_NONBLOCKING
{
    int accepted, delivered, w;

    ORVEL_CHECK_NULL(p, "p");
    ORVEL_CHECK_NULL(in, "in");
    ORVEL_CHECK_NULL(out, "out");
    ORVEL_CHECK(inLen < 0 || outLen < 0, ORVEL_E_BAD_LENGTH,
                "len must be positive or zero (passed %td and %td)", (ptrdiff_t)inLen,
                (ptrdiff_t)outLen);
    ORVEL_CHECK(chanNo < 0, ORVEL_E_BAD_LENGTH, "chanNo must be positive or zero (passed %td)",
                (ptrdiff_t)chanNo);
    if (chanNo == 0 || (inLen == 0 && outLen == 0))
        return ORVEL_OK;
    /* The channel pointers are dereferenced only when there are samples to move; input
     * channels beyond the processor's are never read. */
    for (w = 0; w < chanNo; w++) {
        ORVEL_CHECK(inLen > 0 && w < p->numChans && in[w] == NULL, ORVEL_E_NULL_ARGUMENT,
                    "%s is a null-pointer.", "in[w]");
        ORVEL_CHECK(outLen > 0 && out[w] == NULL, ORVEL_E_NULL_ARGUMENT, "%s is a null-pointer.",
                    "out[w]");
    }

    if (chanNo > p->numChans) {
        /* Without output to write the pointers may be null, which memset must not get. */
        for (w = p->numChans; w < chanNo && outLen > 0; w++)
            memset(out[w], 0, (size_t)outLen * sizeof(float));
        chanNo = p->numChans;
    }
    if (inLen > p->bufLenMax)
        inLen = p->bufLenMax;
    if (outLen > p->bufLenMax) {
        zero_tail(out, chanNo, p->bufLenMax, outLen);
        outLen = p->bufLenMax;
    }

    p->started = 1;
    accepted = orvel_analysis_fifo_write_s(p->fwdfifo, in, inLen, chanNo);
    if (p->split)
        run_split(p, outLen);
    else
        run_frames(p);
    delivered = orvel_synthesis_fifo_read_s(p->backfifo, outLen, chanNo, out);

    if (accepted < inLen)
        return ORVEL_E_OVERFLOW;
    if (delivered < outLen)
        return ORVEL_E_UNDERFLOW;
    return ORVEL_OK;
}

int orvel_rtdgtreal_processor_setcallback_s(orvel_rtdgtreal_processor_state_s* p,
                                            orvel_rtdgtreal_processor_callback* callback,
                                            void* userdata)
{
    ORVEL_CHECK_NULL(p, "p");
    p->callback = callback;
    p->userdata = userdata;
    return ORVEL_OK;
}

int orvel_rtdgtreal_processor_setsplit_s(orvel_rtdgtreal_processor_state_s* p, int split)
{
    ORVEL_CHECK_NULL(p, "p");
    ORVEL_CHECK(split != 0 && split != 1, ORVEL_E_OUT_OF_RANGE, "split must be 0 or 1 (passed %d)", split);
    /* The frame of zeros that delays the output goes in before anything else, and stays. */
    ORVEL_CHECK(split != p->split && (p->started || !split), ORVEL_E_OUT_OF_RANGE,
                "frames can be split only before the first block, and then stay split");
    if (split && !p->split) {
        p->split = 1;
        memset(p->frameNext, 0, (size_t)p->numChans * (size_t)p->gl * sizeof(float));
        orvel_synthesis_fifo_write_s(p->backfifo, p->frameNext);
    }
    return ORVEL_OK;
}

int orvel_rtdgtreal_processor_reset_s(orvel_rtdgtreal_processor_state_s* p) ORVEL_NONBLOCKING
{
    ORVEL_CHECK_NULL(p, "p");
    orvel_analysis_fifo_reset_s(p->fwdfifo);
    orvel_synthesis_fifo_reset_s(p->backfifo);
    p->pendingValue = 1.0; /* no frame read yet */
    p->pending = 0;
    p->stage = 0;
    p->credit = 0;
    /* started stays: split was settled by the first block and stays so. A split processor
     * starts again one frame of zeros late, as setsplit made it. */
    if (p->split) {
        memset(p->frameNext, 0, (size_t)p->numChans * (size_t)p->gl * sizeof(float));
        orvel_synthesis_fifo_write_s(p->backfifo, p->frameNext);
    }
    return ORVEL_OK;
}

int orvel_rtdgtreal_processor_setframevalue_s(orvel_rtdgtreal_processor_state_s* p, double value)
{
    ORVEL_CHECK_NULL(p, "p");
    p->frameValue = value;
    return ORVEL_OK;
}

double orvel_rtdgtreal_processor_framevalue_s(const orvel_rtdgtreal_processor_state_s* p)
{
    return p->pendingValue;
}

int orvel_rtdgtreal_processor_inputheld_s(const orvel_rtdgtreal_processor_state_s* p) ORVEL_NONBLOCKING
{
    ORVEL_CHECK_NULL(p, "p");
    return orvel_analysis_fifo_held_s(p->fwdfifo);
}

int orvel_rtdgtreal_processor_outputheld_s(const orvel_rtdgtreal_processor_state_s* p) ORVEL_NONBLOCKING
{
    ORVEL_CHECK_NULL(p, "p");
    return orvel_synthesis_fifo_held_s(p->backfifo);
}

int orvel_rtdgtreal_processor_setanaa_s(orvel_rtdgtreal_processor_state_s* p, int a)
{
    ORVEL_CHECK_NULL(p, "p");
    /* A hop the FIFO refuses is reported there and leaves the hop as it was; its status
     * comes back, so that the refusal is not passed off as success. */
    return orvel_analysis_fifo_sethop_s(p->fwdfifo, a);
}

int orvel_rtdgtreal_processor_done_s(orvel_rtdgtreal_processor_state_s** p)
{
    orvel_rtdgtreal_processor_state_s* s;
    int i;

    ORVEL_CHECK_NULL(p, "p");
    ORVEL_CHECK_NULL(*p, "*p");
    s = *p;
    if (s->fwdfifo != NULL)
        orvel_analysis_fifo_done_s(&s->fwdfifo);
    if (s->backfifo != NULL)
        orvel_synthesis_fifo_done_s(&s->backfifo);
    if (s->fwdtra != NULL)
        orvel_rtdgtreal_done_s(&s->fwdtra);
    if (s->backtra != NULL)
        orvel_rtdgtreal_done_s(&s->backtra);
    orvel_free(s->frameBuf);
    orvel_free(s->frameNext);
    orvel_free(s->coefIn);
    orvel_free(s->coefOut);
    for (i = 0; i < s->ownedBufCount; i++)
        orvel_free(s->ownedBufs[i]);
    orvel_free(s->ownedBufs);
    orvel_free(s);
    *p = NULL;
    return ORVEL_OK;
}

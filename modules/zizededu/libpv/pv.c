/* The phase vocoder: the block processor cuts the input into frames at an analysis hop that
 * follows the stretch, the PGHI gives every frame new phases, and the frames are added at a
 * fixed synthesis hop. The caller asks for the input length of each block, which keeps the
 * input consumed in step with the output delivered. */
#include "pv_state.h"
#include "rtpghi_state.h"

#include <limits.h>
#include <math.h>
#include <stddef.h>

#include "../src/internal.h"

#define ORVEL_PV_WINDOW_LENGTH 4096
#define ORVEL_PV_SYNTHESIS_HOP 1024
#define ORVEL_PV_FFT_LENGTH 8192
#define ORVEL_PV_DELAY 4096
#define ORVEL_PV_TOLERANCE 1e-6

/* Above this stretch the analysis hop would round to 0. */
#define ORVEL_PV_LARGEST_STRETCH 2048.0

/* The stream starts at stretch 1, and its blocks ask for speed 1 until the first frame at
 * another stretch is made: below that, maxSpeed sizes nothing. */
static double largest_speed(double maxSpeed)
{
    return maxSpeed > 1.0 ? maxSpeed : 1.0;
}

/* The analysis hop is the speed times the synthesis hop rounded to whole samples, so the
 * speed a block runs at can exceed the largest by half a sample per synthesis hop; the
 * rounding of the request, with the residue carried from block to block, adds at most one
 * sample. */
static int largest_request(int bufLen, double maxSpeed)
{
    const double speed = largest_speed(maxSpeed);
    const double samples = ceil((double)bufLen * (speed + 0.5 / ORVEL_PV_SYNTHESIS_HOP)) + 1.0;
    return samples > (double)INT_MAX ? INT_MAX : (int)samples;
}

int orvel_pv_init_s(int numChans, int bufLen, double maxSpeed, orvel_pv_state_s** pout)
{
    orvel_pv_state_s* p;
    double largestBlock;
    int status;

    ORVEL_CHECK_NULL(pout, "pout");
    ORVEL_CHECK(bufLen <= 0, ORVEL_E_NOT_POSITIVE, "bufLen must be positive");
    ORVEL_CHECK(!(isfinite(maxSpeed) && maxSpeed > 0.0), ORVEL_E_OUT_OF_RANGE,
                "maxSpeed must be positive and finite");
    /* The processor takes at most this many samples per call: the block at the largest
     * speed, plus a synthesis hop of slack for the rounding of the input request. */
    largestBlock = ((double)bufLen + ORVEL_PV_SYNTHESIS_HOP) * largest_speed(maxSpeed);
    ORVEL_CHECK(largestBlock > (double)INT_MAX, ORVEL_E_OUT_OF_RANGE,
                "bufLen and maxSpeed exceed the largest block");

    p = (orvel_pv_state_s*)orvel_calloc(1, sizeof *p);
    ORVEL_CHECK(p == NULL, ORVEL_E_OUT_OF_MEMORY, "Out of memory.");
    p->synHop = ORVEL_PV_SYNTHESIS_HOP;
    p->maxInLen = largest_request(bufLen, maxSpeed);
    p->largestHop = (int)floor(ORVEL_PV_SYNTHESIS_HOP * largest_speed(maxSpeed) + 0.5);

    status = orvel_rtdgtreal_processor_init_win_s(ORVEL_HANN, ORVEL_PV_WINDOW_LENGTH,
                                                  ORVEL_PV_SYNTHESIS_HOP, ORVEL_PV_FFT_LENGTH,
                                                  numChans, (int)largestBlock, ORVEL_PV_DELAY,
                                                  &p->processor);
    if (status == ORVEL_OK)
        status = orvel_rtpghi_init_s(numChans, ORVEL_PV_SYNTHESIS_HOP, ORVEL_PV_FFT_LENGTH,
                                     ORVEL_PV_TOLERANCE, &p->pghi);
    if (status == ORVEL_OK)
        status = orvel_rtdgtreal_processor_setcallback_s(p->processor, orvel_pv_callback, p);
    if (status == ORVEL_OK)
        status = orvel_pv_setstretch_s(p, 1.0);
    if (status != ORVEL_OK) {
        orvel_pv_done_s(&p);
        return status;
    }
    *pout = p;
    return ORVEL_OK;
}

/* outLen / S + out_in_offset, rounded half away from zero, within 0 ... INT_MAX: the input
 * that keeps the input supplied in step with the output delivered at the stretch S of the
 * frame processed last. */
static double residue_request(const orvel_pv_state_s* p, int outLen)
{
    const double request =
        round((double)outLen / orvel_rtdgtreal_processor_framevalue_s(p->processor) + p->out_in_offset);
    /* With the offset at -0.5 a request for nothing would round to -1 sample. */
    return request > 0.0 ? request : 0.0;
}

/* The input, beyond what the FIFOs need to deliver the next block, that is kept held at hop a.
 * A frame whose hop is longer than its window waits for a whole hop of input, so a speed-up
 * that lengthens the hop to a' needs a' - max(window, a) more input already held, or the
 * block after it comes out short. The margin covers a hop growing by half a window less than
 * it is (at hops up to half a window a frame waits for its window whatever its hop, and no
 * margin is needed), but never beyond the hop of the largest speed. */
static double held_margin(const orvel_pv_state_s* p)
{
    const double a = (double)p->anaHop, window = ORVEL_PV_WINDOW_LENGTH;
    const double growth = a - window / 2;
    const double room = (double)p->largestHop - (a > window ? a : window);
    const double margin = growth < room ? growth : room;
    return margin > 0.0 ? margin : 0.0;
}

/* The input the next block of outLen samples needs at the current hop a, with the margin
 * held after it. Before a block, the analysis FIFO holds A input samples from the next
 * frame's start and the synthesis FIFO H output samples; a frame leaves once it holds
 * T = max(window, a), and each frame turns a input samples into 1024 output samples. So
 * with x more input, H + (A + x - T) 1024 / a is a lower bound of the output the block can
 * read (the frame being filled counts only what it holds), and the block is complete once
 * that bound, less the margin, reaches outLen. Every term is a multiple of 1 / 1024 of a
 * sample far below 2^43, so the sum is exact in double and its ceiling is the request. */
static double margin_request(const orvel_pv_state_s* p, int outLen)
{
    const double a = (double)p->anaHop;
    const double window = ORVEL_PV_WINDOW_LENGTH;
    const double threshold = a > window ? a : window;
    const double held = (double)orvel_rtdgtreal_processor_inputheld_s(p->processor);
    const double ready = (double)orvel_rtdgtreal_processor_outputheld_s(p->processor);
    const double need = ((double)outLen - ready) * a / p->synHop + threshold - held + held_margin(p);
    return need > 0.0 ? ceil(need) : 0.0;
}

/* The residue rule, raised to what the FIFOs' fill needs where that is more: the request
 * made with the stretch of the last frame lags a change of stretch by a frame, and the input
 * held counts for less output once the hop grows past the window, so that a speed-up would
 * otherwise drain the output held until a block came out short. The raise stays within the
 * largest request, and what it adds is held, not owed back. */
int orvel_pv_nextinlen_s(const orvel_pv_state_s* p, int outLen) ORVEL_NONBLOCKING
{
    double request, needed;

    ORVEL_CHECK_NULL(p, "p");
    ORVEL_CHECK(outLen < 0, ORVEL_E_BAD_LENGTH, "outLen must be positive or zero (passed %td)",
                (ptrdiff_t)outLen);

    request = residue_request(p, outLen);
    needed = margin_request(p, outLen);
    if (needed > (double)p->maxInLen)
        needed = (double)p->maxInLen;
    if (needed > request)
        request = needed;
    if (request > (double)INT_MAX)
        return INT_MAX;
    return (int)request;
}

int orvel_pv_execute_s(orvel_pv_state_s* p, const float* const in[], int inLen, int chanNo, int outLen,
                       float* const out[], double stretch) ORVEL_NONBLOCKING
{
    ORVEL_CHECK_NULL(p, "p");
    ORVEL_CHECK_NULL(in, "in");
    ORVEL_CHECK_NULL(out, "out");
    ORVEL_CHECK(inLen < 0 || outLen < 0, ORVEL_E_BAD_LENGTH,
                "len must be positive or zero (passed %td and %td)", (ptrdiff_t)inLen,
                (ptrdiff_t)outLen);
    ORVEL_CHECK(chanNo < 0, ORVEL_E_BAD_LENGTH, "chanNo must be positive or zero (passed %td)",
                (ptrdiff_t)chanNo);
    /* The channel pointers the processor will use, tested here as the processor tests them,
     * so that a refused call leaves the stretch and the input bookkeeping as they were. */
    if (chanNo > 0 && (inLen > 0 || outLen > 0)) {
        int w;
        for (w = 0; w < chanNo; w++) {
            ORVEL_CHECK(inLen > 0 && w < p->pghi->W && in[w] == NULL, ORVEL_E_NULL_ARGUMENT,
                        "%s is a null-pointer.", "in[w]");
            ORVEL_CHECK(outLen > 0 && out[w] == NULL, ORVEL_E_NULL_ARGUMENT, "%s is a null-pointer.",
                        "out[w]");
        }
    }

    /* The request for this block was made with the stretch of the last frame processed; input
     * beyond the residue rule's request went to the margin and is not owed back. */
    {
        const double residue = residue_request(p, outLen);
        const double owed = (double)inLen > residue ? residue : (double)inLen;
        p->marginIn += (long long)((double)inLen - owed);
        p->out_in_offset += (double)outLen / orvel_rtdgtreal_processor_framevalue_s(p->processor) - owed;
    }
    orvel_pv_setstretch_s(p, stretch);
    return orvel_rtdgtreal_processor_execute_gen_s(p->processor, in, inLen, chanNo, outLen, out);
}

int orvel_pv_setstretch_s(orvel_pv_state_s* p, double stretch)
{
    double x, effective;
    int hop;

    ORVEL_CHECK_NULL(p, "p");

    /* No hop answers these; the current one stays. */
    if (!(isfinite(stretch) && stretch > 0.0))
        return ORVEL_OK;
    if (stretch > ORVEL_PV_LARGEST_STRETCH)
        stretch = ORVEL_PV_LARGEST_STRETCH;

    x = (double)p->synHop / stretch;
    /* A tiny stretch asks for a hop no int holds; no frame of that hop would ever fill. */
    hop = x + 0.5 >= (double)INT_MAX ? INT_MAX : (int)(x + 0.5);
    effective = (double)p->synHop / hop;
    if (effective == p->stretch)
        return ORVEL_OK;
    p->anaHop = hop;
    p->stretch = effective;
    orvel_rtdgtreal_processor_setanaa_s(p->processor, hop);
    orvel_rtdgtreal_processor_setframevalue_s(p->processor, effective);
    return ORVEL_OK;
}

int orvel_pv_setlinked_s(orvel_pv_state_s* p, int linked)
{
    ORVEL_CHECK_NULL(p, "p");
    return orvel_rtpghi_setlinked_s(p->pghi, linked);
}

int orvel_pv_setsplit_s(orvel_pv_state_s* p, int split)
{
    int status;

    ORVEL_CHECK_NULL(p, "p");
    status = orvel_rtdgtreal_processor_setsplit_s(p->processor, split);
    if (status == ORVEL_OK)
        p->split = split;
    return status;
}

int orvel_pv_setkeepintegrating_s(orvel_pv_state_s* p, int keep)
{
    ORVEL_CHECK_NULL(p, "p");
    return orvel_rtpghi_setkeepintegrating_s(p->pghi, keep);
}

int orvel_pv_reset_s(orvel_pv_state_s* p) ORVEL_NONBLOCKING
{
    ORVEL_CHECK_NULL(p, "p");
    orvel_rtdgtreal_processor_reset_s(p->processor);
    orvel_rtpghi_reset_s(p->pghi);
    p->out_in_offset = 0.0;
    p->marginIn = 0;
    p->lastFrameStretch = 0.0;
    /* As init sets it: stretch 1 and its hop, also when the stretch held is 1 already. */
    p->stretch = 0.0;
    return orvel_pv_setstretch_s(p, 1.0);
}

int orvel_pv_done_s(orvel_pv_state_s** p)
{
    orvel_pv_state_s* state;

    ORVEL_CHECK_NULL(p, "p");
    ORVEL_CHECK_NULL(*p, "*p");
    state = *p;
    if (state->processor != NULL)
        orvel_rtdgtreal_processor_done_s(&state->processor);
    if (state->pghi != NULL)
        orvel_rtpghi_done_s(&state->pghi);
    orvel_free(state);
    *p = NULL;
    return ORVEL_OK;
}

int orvel_pv_synhop_s(const orvel_pv_state_s* p) ORVEL_NONBLOCKING
{
    ORVEL_CHECK_NULL(p, "p");
    return p->synHop;
}

/* Frame k's window starts at input k a - delay (the analysis FIFO begins with a delay of
 * zeros) and its centre comes out at output k h + window - h (the synthesis FIFO gives out a
 * sample once a window less a hop has been added), so input 0, the centre of the frame
 * k = (delay - window / 2) / a, comes out at (delay - window / 2) S + window - h. */
int orvel_pv_latency_s(const orvel_pv_state_s* p) ORVEL_NONBLOCKING
{
    ORVEL_CHECK_NULL(p, "p");
    return (int)round((ORVEL_PV_DELAY - ORVEL_PV_WINDOW_LENGTH / 2) * p->stretch +
                      (ORVEL_PV_WINDOW_LENGTH - p->synHop)) + (p->split ? p->synHop : 0);
}

/* Frame k starts at input k a - delay and comes out with its centre at output k h + window - h
 * (see latency). With A input samples held from the next frame's start and H output samples
 * ready, the next output sample is H + window - h (and with split frames a hop more) before
 * the next frame's centre, that is (H + window - h) a / h input samples before it, and the
 * centre lies window / 2 into the A held. Each frame moves a samples of A into h of H, and
 * each sample read or written moves both sides alike, so the sum holds at any fill. */
int orvel_pv_inputahead_s(const orvel_pv_state_s* p) ORVEL_NONBLOCKING
{
    double held, ready, ahead;

    ORVEL_CHECK_NULL(p, "p");
    held = (double)orvel_rtdgtreal_processor_inputheld_s(p->processor);
    ready = (double)orvel_rtdgtreal_processor_outputheld_s(p->processor);
    ahead = held - ORVEL_PV_WINDOW_LENGTH / 2 +
            (ready + ORVEL_PV_WINDOW_LENGTH - p->synHop + (p->split ? p->synHop : 0)) * p->anaHop / p->synHop;
    return ahead < (double)INT_MAX ? (int)round(ahead) : INT_MAX;
}

int orvel_pv_maxinlen_s(const orvel_pv_state_s* p) ORVEL_NONBLOCKING
{
    ORVEL_CHECK_NULL(p, "p");
    return p->maxInLen;
}

int orvel_pv_callback(void* userdata, const orvel_complex_s* in, int M2, int W, orvel_complex_s* out)
{
    orvel_pv_state_s* p = (orvel_pv_state_s*)userdata;

    (void)M2;
    (void)W;
    ORVEL_CHECK_NULL(p, "userdata");
    /* The PGHI wants the stretch of the hop between this frame and the one before. The
     * FIFO advanced by that hop when it read the frame before, in that frame's block: a
     * change of stretch moves the frames after the next one, and the next one still lies
     * the old hop on. Handed the new stretch, that frame's phases would step for a hop it
     * was not taken at (a dip of up to 13 dB in a steady tone at a change). The first
     * frame has no frame before; a steady stretch gives every frame its own. */
    {
        const double own = orvel_rtdgtreal_processor_framevalue_s(p->processor);
        const double separation = p->lastFrameStretch > 0.0 ? p->lastFrameStretch : own;
        p->lastFrameStretch = own;
        return orvel_rtpghi_execute_s(p->pghi, in, separation, out);
    }
}

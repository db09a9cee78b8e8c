/* Per-frame Gabor transforms of real signals, and the block processor that runs a
 * coefficient callback between analysis and synthesis FIFOs. */
#ifndef ORVEL_RTDGTREAL_H
#define ORVEL_RTDGTREAL_H

#include "status.h"
#include "ci_windows.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct orvel_rtdgtreal_plan_s orvel_rtdgtreal_plan_s;
typedef struct orvel_rtdgtreal_processor_state_s orvel_rtdgtreal_processor_state_s;

enum { ORVEL_TRANSFORM_FORWARD = 0, ORVEL_TRANSFORM_INVERSE = 1 };

/* A transform plan for window g of length gl and M frequency channels, in one direction. */
int orvel_rtdgtreal_commoninit_s(const float* g, int gl, int M, int direction,
                                 orvel_rtdgtreal_plan_s** pout);
/* W frames of gl reals (f) to W blocks of M/2+1 coefficients (c). */
int orvel_rtdgtreal_execute_s(const orvel_rtdgtreal_plan_s* p, const void* f, int W, void* c);
/* W blocks of M/2+1 coefficients (c) to W frames of gl reals (f). */
int orvel_rtidgtreal_execute_s(const orvel_rtdgtreal_plan_s* p, const void* c, int W, void* f);
int orvel_rtdgtreal_done_s(orvel_rtdgtreal_plan_s** p);

/* Called once per frame with W blocks of M2 coefficients; writes the processed ones to out. */
typedef int orvel_rtdgtreal_processor_callback(void* userdata, const orvel_complex_s* in, int M2,
                                               int W, orvel_complex_s* out);
/* The default callback: copies in to out. */
int orvel_rtdgtreal_processor_copycallback(void* userdata, const orvel_complex_s* in, int M2, int W,
                                           orvel_complex_s* out);

int orvel_rtdgtreal_processor_init_s(const float* ga, int gla, const float* gs, int gls, int a, int M,
                                     int numChans, int bufLenMax, int procdelay,
                                     orvel_rtdgtreal_processor_state_s** pout);
int orvel_rtdgtreal_processor_init_win_s(orvel_firwin win, int gl, int a, int M, int numChans,
                                         int bufLenMax, int procdelay,
                                         orvel_rtdgtreal_processor_state_s** pout);
/* Feeds inLen samples of chanNo channels and delivers outLen samples of processed output. */
int orvel_rtdgtreal_processor_execute_gen_s(orvel_rtdgtreal_processor_state_s* p,
                                            const float* const in[], int inLen, int chanNo,
                                            int outLen, float* const out[]);
int orvel_rtdgtreal_processor_setcallback_s(orvel_rtdgtreal_processor_state_s* p,
                                            orvel_rtdgtreal_processor_callback* callback,
                                            void* userdata);
/* Split frames (1): each frame's work, the forward transform of each channel, the callback
 * and the inverse transform of each channel, is spread over the calls that deliver the next
 * half hop of output, instead of done in the call that reads the frame; the output is the
 * unsplit output delayed by exactly one hop. Only before the first block; then it stays. */
int orvel_rtdgtreal_processor_setsplit_s(orvel_rtdgtreal_processor_state_s* p, int split);
/* A value the frames read from now on carry (1 after init): framevalue gives that of the
 * frame read last, 1 before any, which is the frame a callback is called for. With split
 * frames the callback of a frame may run in a later call than the one that read it. */
int orvel_rtdgtreal_processor_setframevalue_s(orvel_rtdgtreal_processor_state_s* p, double value);
double orvel_rtdgtreal_processor_framevalue_s(const orvel_rtdgtreal_processor_state_s* p);
/* Input samples held from the next frame's start on (the processing delay's zeros included),
 * and output samples ready to be read; with split frames both count as for whole frames. */
int orvel_rtdgtreal_processor_inputheld_s(const orvel_rtdgtreal_processor_state_s* p);
int orvel_rtdgtreal_processor_outputheld_s(const orvel_rtdgtreal_processor_state_s* p);
/* Drops every sample and frame held, back to the state init left (framevalue 1 until a
 * frame is read, split's frame of zeros put back), keeping the hop, the value set, the
 * callback and split; allocates nothing. The callback's own state is the caller's. */
int orvel_rtdgtreal_processor_reset_s(orvel_rtdgtreal_processor_state_s* p);
/* Changes the analysis hop from the next frame on. */
int orvel_rtdgtreal_processor_setanaa_s(orvel_rtdgtreal_processor_state_s* p, int a);
int orvel_rtdgtreal_processor_done_s(orvel_rtdgtreal_processor_state_s** p);

#ifdef __cplusplus
}
#endif

#endif

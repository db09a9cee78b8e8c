/* The phase vocoder: a stream of blocks time-stretched by 0.1 to 10, with the input
 * requested per block so that input and output stay in step. */
#ifndef ORVEL_PV_H
#define ORVEL_PV_H

#include "status.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct orvel_pv_state_s orvel_pv_state_s;

/* numChans channels, output blocks of at most bufLen samples, speeds up to maxSpeed. */
int orvel_pv_init_s(int numChans, int bufLen, double maxSpeed, orvel_pv_state_s** pout);
/* How many input samples the next call must supply to deliver outLen output samples: outLen
 * over the stretch of the frame processed last, with the rounding residue carried, or more
 * where the FIFOs' fill needs more to complete the block and keep a margin held for a
 * speed-up (within orvel_pv_maxinlen_s); that surplus is held, not owed back. */
int orvel_pv_nextinlen_s(const orvel_pv_state_s* p, int outLen);
int orvel_pv_execute_s(orvel_pv_state_s* p, const float* const in[], int inLen, int chanNo, int outLen,
                       float* const out[], double stretch);
int orvel_pv_setstretch_s(orvel_pv_state_s* p, double stretch);
/* Whether the channels' phases are rebuilt together (1) or each on its own (0, as after
 * init); see orvel_rtpghi_setlinked_s. Set it before the first frame: a change is refused
 * once one has been processed. */
int orvel_pv_setlinked_s(orvel_pv_state_s* p, int linked);
/* Split frames (1; 0 after init): each frame's work is spread over the blocks of the next half
 * synthesis hop instead of done in one block, for device blocks shorter than the hop; the
 * output is the unsplit output one synthesis hop later, which orvel_pv_latency_s includes.
 * Only before the first block; then it stays. */
int orvel_pv_setsplit_s(orvel_pv_state_s* p, int split);
/* keep 1: once the stream has left stretch 1, stretch 1 keeps integrating phases instead of
 * passing the input through, so that a return to it is heard without a jump; 0, as after
 * init: stretch 1 passes through. See orvel_rtpghi_setkeepintegrating_s. Any time. */
int orvel_pv_setkeepintegrating_s(orvel_pv_state_s* p, int keep);
/* Starts the stream again as init left it (stretch 1, nothing held, the ledger at 0), its
 * linked and split settings kept; allocates nothing. The output is then that of a new
 * stream, bit for bit. */
int orvel_pv_reset_s(orvel_pv_state_s* p);
int orvel_pv_done_s(orvel_pv_state_s** p);
/* Output samples per frame: the synthesis hop (1024). */
int orvel_pv_synhop_s(const orvel_pv_state_s* p);
/* Where input sample 0 comes out, in output samples, for a stream run at the current stretch
 * S from its start: 2048 S + 3072, rounded (5120 at stretch 1), and a synthesis hop more
 * with split frames. */
int orvel_pv_latency_s(const orvel_pv_state_s* p);
/* How far the input supplied runs ahead of the next output sample, in input samples at the
 * current stretch: orvel_pv_latency_s / S for a stream run at S from its start, and more by
 * the margin orvel_pv_nextinlen_s holds. */
int orvel_pv_inputahead_s(const orvel_pv_state_s* p);
/* The most input orvel_pv_nextinlen_s asks for a block of at most bufLen samples, while the
 * caller keeps every stretch at or above 1 / maxSpeed and supplies what it asks for. */
int orvel_pv_maxinlen_s(const orvel_pv_state_s* p);
/* The processor callback that gives each frame its PGHI phases. */
int orvel_pv_callback(void* userdata, const orvel_complex_s* in, int M2, int W, orvel_complex_s* out);

#ifdef __cplusplus
}
#endif

#endif

/* Ring buffers that cut a stream of blocks into overlapping frames (analysis) and
 * overlap-add frames back into a stream of blocks (synthesis). */
#ifndef ORVEL_CIRCULARBUF_H
#define ORVEL_CIRCULARBUF_H

#include "status.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct orvel_analysis_fifo_state_s orvel_analysis_fifo_state_s;
typedef struct orvel_synthesis_fifo_state_s orvel_synthesis_fifo_state_s;

int orvel_analysis_fifo_init_s(int fifoLen, int procDelay, int winLen, int hop, int numChans,
                               orvel_analysis_fifo_state_s** pout);
/* Appends bufLen samples of W channels; returns the count accepted or a negative code. */
int orvel_analysis_fifo_write_s(orvel_analysis_fifo_state_s* p, const float* const buf[], int bufLen,
                                int W);
/* Reads one frame of every channel into buf when one is complete; returns the frames read. */
int orvel_analysis_fifo_read_s(orvel_analysis_fifo_state_s* p, float* buf);
int orvel_analysis_fifo_sethop_s(orvel_analysis_fifo_state_s* p, int hop);
int orvel_analysis_fifo_done_s(orvel_analysis_fifo_state_s** p);

int orvel_synthesis_fifo_init_s(int fifoLen, int winLen, int hop, int numChans,
                                orvel_synthesis_fifo_state_s** pout);
/* Overlap-adds one frame of every channel; returns the frames written or a negative code. */
int orvel_synthesis_fifo_write_s(orvel_synthesis_fifo_state_s* p, const float* buf);
/* Reads bufLen finished samples of W channels; returns the count read or a negative code. */
int orvel_synthesis_fifo_read_s(orvel_synthesis_fifo_state_s* p, int bufLen, int W, float* const buf[]);
int orvel_synthesis_fifo_done_s(orvel_synthesis_fifo_state_s** p);

#ifdef __cplusplus
}
#endif

#endif

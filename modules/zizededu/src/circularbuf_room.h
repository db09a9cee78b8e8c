/* What the block processor needs to know of its synthesis FIFO beyond the public FIFO
 * operations. Private to the library and its tests. */
#ifndef ORVEL_CIRCULARBUF_ROOM_H
#define ORVEL_CIRCULARBUF_ROOM_H

#include "circularbuf.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 if the synthesis FIFO can take one more frame now, 0 if not, or a negative code. */
int orvel_synthesis_fifo_hasroom_s(const orvel_synthesis_fifo_state_s* p);
/* Input samples the analysis FIFO holds from the next frame's start on, pre-fill included. */
int orvel_analysis_fifo_held_s(const orvel_analysis_fifo_state_s* p);
/* Final output samples the synthesis FIFO holds, ready to be read. */
int orvel_synthesis_fifo_held_s(const orvel_synthesis_fifo_state_s* p);
/* Empties the FIFO back to where init left it (the analysis FIFO's pre-fill of zeros
 * included), hop kept; allocates nothing. */
int orvel_analysis_fifo_reset_s(orvel_analysis_fifo_state_s* p);
int orvel_synthesis_fifo_reset_s(orvel_synthesis_fifo_state_s* p);

#ifdef __cplusplus
}
#endif

#endif

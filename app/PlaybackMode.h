#pragma once

/** What the scaling factor changes: the speed alone, the pitch alone, or both
    together as a tape would. The values are the mode box's item ids. */
enum class PlaybackMode
{
    timeScaling   = 1,
    pitchShifting = 2,
    both          = 3
};

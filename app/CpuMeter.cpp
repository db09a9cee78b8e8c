/*
 * Samples the latest load 20 times a second; values overwritten between ticks are not shown.
 */
#include "CpuMeter.h"

CpuMeter::CpuMeter()
{
    bar.setPercentageDisplay (true);
    addAndMakeVisible (bar);
    startTimerHz (20);
}

CpuMeter::~CpuMeter()
{
    stopTimer();
}

void CpuMeter::resized()
{
    bar.setBounds (getLocalBounds());
}

void CpuMeter::timerCallback()
{
    shown = written.load();
}

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ExportProgress.h"

/** A window of its own for an export's progress, beside the player's, which
    stays in use meanwhile. Closing it cancels the export. */
class ExportWindow : public juce::DocumentWindow
{
public:
    ExportWindow (ExportJob::Request request, ExportProgress::Finished onFinished, juce::Component* centreAround);

    ExportProgress& getProgress() noexcept { return *progress; }

    void closeButtonPressed() override;

private:
    ExportProgress* progress; // owned as the content

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportWindow)
};

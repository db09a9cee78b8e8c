#pragma once

#include <functional>

#include <juce_audio_utils/juce_audio_utils.h>

#include "BackgroundJob.h"
#include "FileAudioSource.h"

/** An overview of the whole file, drawn from an AudioThumbnail that its cache's
    thread builds in the background (the picture fills in as the file is read).
    The thumbnail's reader is opened on a thread of its own too, since opening
    waits for the disk, which may stall (a slow file system, a named pipe put
    in the file's place). With the part already heard shaded, the loop's range highlighted and a
    playhead. A click asks to seek there; a drag across it asks for a loop over
    the range dragged. */
class WaveformView : public juce::Component,
                     public juce::SettableTooltipClient,
                     private juce::ChangeListener
{
public:
    WaveformView (juce::AudioFormatManager& formats, juce::AudioThumbnailCache& cache);
    ~WaveformView() override;

    /** Shows this file (none for an empty one) of this length, once its reader
        has opened; clicks and the playhead take the length at once. */
    void setFile (const juce::File& file, double lengthSeconds);
    /** The heard position and the loop, in seconds of the file. */
    void setPosition (double seconds);
    void setLoop (double start, double end, bool on);

    std::function<void (double seconds)> onClick;
    std::function<void (double start, double end)> onDrag;

    const juce::AudioThumbnail& getThumbnail() const noexcept { return thumbnail; }
    /** The file time at an x of this component, and back. */
    double timeAt (float x) const;
    float xAt (double seconds) const;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { repaint(); }
    void opened (FileAudioSource::Opened result);

    juce::AudioThumbnail thumbnail;
    std::shared_ptr<juce::AudioFormatManager> openerFormats;
    BackgroundJob<FileAudioSource::Opened> opener { "thumbnail" };
    double length = 0.0, position = 0.0, loopStart = 0.0, loopEnd = 0.0;
    bool loopOn = false;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformView)
};

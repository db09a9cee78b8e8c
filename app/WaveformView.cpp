/*
 * Draws a sound file's waveform and turns mouse presses on it into seek and loop requests. setFile
 * clears the old picture and has a reader opened in the background; opened hands that reader to
 * the thumbnail, whose change messages repaint the view as it fills. timeAt and xAt convert
 * between pixels and seconds through length, so both painting and the mouse depend on it.
 * mouseDown, mouseDrag and mouseUp share the dragging flag, which decides whether onDrag or
 * onClick is called at the end.
 */
#include "WaveformView.h"

namespace
{
/** How far the pointer moves before a press becomes a drag. */
constexpr int dragDistance = 3;
} // namespace

WaveformView::WaveformView (juce::AudioFormatManager& formats, juce::AudioThumbnailCache& cache)
    : thumbnail (512, formats, cache), openerFormats (std::make_shared<juce::AudioFormatManager>())
{
    openerFormats->registerBasicFormats();
    opener.onResult = [this] (FileAudioSource::Opened result) { opened (std::move (result)); };
    thumbnail.addChangeListener (this);
    setTooltip ("Click: play from there (outside the loop: clear it). Drag: loop the range dragged. "
                "Keys: , and . 5 s back and on; Home to the loop's start or the file's; [ and ] set A and B; "
                "Escape clears the loop");
}

WaveformView::~WaveformView()
{
    thumbnail.removeChangeListener (this);
}

void WaveformView::setFile (const juce::File& file, double lengthSeconds)
{
    // An empty file gets length 0, which makes paint stop after the background and timeAt and xAt
    // return 0.
    length = file == juce::File() ? 0.0 : lengthSeconds;
    thumbnail.clear();
    opener.cancel();

    // The job holds its own share of the format manager, so the manager outlives the view if the
    // thread is still opening a file.
    if (file != juce::File())
        opener.start ([formats = openerFormats, file] (auto& control)
                      { return FileAudioSource::open (file, *formats, &control.cancelled); });

    position = 0.0;
    repaint();
}

void WaveformView::opened (FileAudioSource::Opened result)
{
    // Without a reader the thumbnail stays empty, and paint shows only the background.
    if (result.reader == nullptr)
        return;

    // The cache knows the file by its name, size and time, as FileInputSource's hash would.
    const auto& file = result.file;
    const auto hash = file.hashCode64() ^ file.getSize() ^ file.getLastModificationTime().toMilliseconds();
    // The thumbnail takes ownership of the reader, hence release().
    thumbnail.setReader (result.reader.release(), hash);
}

void WaveformView::setPosition (double seconds)
{
    if (std::abs (xAt (seconds) - xAt (position)) >= 0.5f)
        repaint();

    position = seconds;
}

void WaveformView::setLoop (double start, double end, bool on)
{
    if (start != loopStart || end != loopEnd || on != loopOn)
        repaint();

    loopStart = start;
    loopEnd = end;
    loopOn = on;
}

// Limited to the file, since a drag may leave the component: at width 800 and length 200 s, x =
// 200 gives 50 s and x = 900 gives 200 s.
double WaveformView::timeAt (float x) const
{
    return getWidth() > 0 ? juce::jlimit (0.0, length, length * x / getWidth()) : 0.0;
}

float WaveformView::xAt (double seconds) const
{
    return length > 0.0 ? (float) (getWidth() * seconds / length) : 0.0f;
}

void WaveformView::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    const auto& lf = getLookAndFeel();
    const auto background = lf.findColour (juce::ResizableWindow::backgroundColourId).darker (0.4f);
    const auto wave = lf.findColour (juce::Slider::thumbColourId);
    g.fillAll (background);

    if (length <= 0.0 || thumbnail.getTotalLength() <= 0.0)
        return;

    const float h = (float) getHeight();

    // Drawn before the waveform so that it lies behind it; a loop that is switched off stays
    // visible, only fainter.
    if (loopEnd > loopStart)
    {
        g.setColour (juce::Colours::yellow.withAlpha (loopOn ? 0.25f : 0.1f));
        g.fillRect (juce::Rectangle<float> (xAt (loopStart), 0.0f, xAt (loopEnd) - xAt (loopStart), h));
    }

    g.setColour (wave);
    thumbnail.drawChannels (g, bounds, 0.0, length, 1.0f);

    // What has been played, shaded; the playhead on top.
    const float x = xAt (position);
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, x, h));
    g.setColour (juce::Colours::white);
    g.drawLine (x, 0.0f, x, h, 1.5f);
}

void WaveformView::mouseDown (const juce::MouseEvent&)
{
    dragging = false;
}

void WaveformView::mouseDrag (const juce::MouseEvent& e)
{
    if (e.getDistanceFromDragStart() < dragDistance)
        return;

    dragging = true;
    const double a = timeAt ((float) e.getMouseDownX()), b = timeAt ((float) e.x);

    // The range follows the pointer; it is asked for when the button is let go.
    setLoop (juce::jmin (a, b), juce::jmax (a, b), true);
}

void WaveformView::mouseUp (const juce::MouseEvent& e)
{
    const double a = timeAt ((float) e.getMouseDownX()), b = timeAt ((float) e.x);

    if (dragging && onDrag)
        onDrag (juce::jmin (a, b), juce::jmax (a, b));
    else if (! dragging && onClick)
        onClick (a);

    dragging = false;
}

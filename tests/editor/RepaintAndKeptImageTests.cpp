#include "DemoRiff.h"
#include "EditorFixture.h"
#include "displays/MassDisplay.h"
#include "displays/SegmentMeter.h"
#include "editor/EditorLayout.h"
#include "support/ImageComparison.h"

#include <thread>

namespace
{
/** Stands where the window would be: collects the areas the editor asks to have repainted. */
class RepaintCollector : public juce::CachedComponentImage
{
public:
    explicit RepaintCollector (juce::Component& windowToWatch)
        : window (windowToWatch)
    {
    }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        requested.add (window.getLocalBounds());
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        requested.add (area);
        return true;
    }
    void releaseResources() override {}

    juce::Component& window;
    juce::RectangleList<int> requested;
};

/** The editor in a stand-in window, with the demo riff to play through its processor. */
class EditorOnScreenTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        processor->setPlayConfigDetails (2, 2, DemoRiff::sampleRate, blockSize);
        processor->prepareToPlay (DemoRiff::sampleRate, blockSize);

        collector = new RepaintCollector (window); // owned by the window
        window.setCachedComponentImage (collector);
        window.setSize (editor->getWidth(), editor->getHeight());
        window.addAndMakeVisible (*editor);
        window.setVisible (true);
    }

    void TearDown() override
    {
        window.removeChildComponent (editor.get());
        EditorFixture::TearDown();
    }

    /** A thirtieth of a second of the riff through the processor, then the editor's tick. */
    void playAndTick()
    {
        constexpr int samplesPerTick = 1600;
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer noMidi;
        for (int done = 0; done < samplesPerTick;)
        {
            const int count = std::min ({ blockSize, samplesPerTick - done, riff.getNumSamples() - position });
            block.setSize (2, count, false, false, true);
            for (int channel = 0; channel < 2; ++channel)
                block.copyFrom (channel, 0, riff, channel, position, count);
            processor->processBlock (block, noMidi);
            done += count;
            position = (position + count) % riff.getNumSamples();
        }
        editor->tick();
    }

    /** The areas asked for since the last call, after painting them as the window would. */
    juce::RectangleList<int> takeRequests()
    {
        auto requested = collector->requested;
        collector->requested.clear();
        return requested;
    }

    static constexpr int blockSize = 512;
    const juce::AudioBuffer<float> riff = DemoRiff::render();
    int position = 0;
    juce::Component window;
    RepaintCollector* collector = nullptr;
};

/** The editor painted whole into a picture at a pixel scale, its origin at a given place. */
juce::Image paintWhole (juce::Component& editor, float pixelScale, juce::Point<int> origin = {})
{
    const auto width = juce::roundToInt (static_cast<float> (editor.getWidth() + origin.x) * pixelScale);
    const auto height = juce::roundToInt (static_cast<float> (editor.getHeight() + origin.y) * pixelScale);
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (pixelScale));
    g.setOrigin (origin);
    // A window clips its child to the child's bounds.
    g.reduceClipRegion (editor.getLocalBounds());
    editor.paintEntireComponent (g, true);
    return image;
}

std::string describe (const ImageDifference& difference)
{
    return std::to_string (difference.differingBytes) + " bytes differ, by up to " +
           std::to_string (difference.largestDifference) + ", first at " +
           difference.firstDifferingPixel.toString().toStdString();
}
} // namespace

TEST_F (EditorOnScreenTest, KeptImagesPaintTheSameBytesAsPaintingAfresh)
{
    for (int i = 0; i < 150; ++i)
        playAndTick();

    // The editor at the picture's origin. (Moved elsewhere, the framework's own painting of the
    // very same editor already differs by a few levels in a few hundred bytes from place to place:
    // its coordinates are floats with the offset added in.)
    struct Case
    {
        int width, height;
        float pixelScale;
    };
    const Case cases[] = {
        { 960, 540, 1.0f }, { 1280, 720, 1.0f }, { 1920, 1080, 1.0f },
        { 960, 540, 1.5f }, { 1280, 720, 1.5f }, { 1920, 1080, 1.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height) + " at scale " +
                      juce::String (c.pixelScale));
        editor->setSize (c.width, c.height);

        editor->setKeepsPaintedImages (false);
        const auto afresh = paintWhole (*editor, c.pixelScale);

        // The first paint keeps the background, the second the mass display's picture too, the
        // third draws both.
        editor->setKeepsPaintedImages (true);
        for (const char* paint : { "first", "second", "third" })
        {
            const auto difference = compareBytes (afresh, paintWhole (*editor, c.pixelScale));
            EXPECT_EQ (difference.differingBytes, 0) << paint << " paint: " << describe (difference);
        }

        // The riff moves on: the display's kept picture is out of date and must not be drawn.
        playAndTick();
        const auto keptAfterTick = paintWhole (*editor, c.pixelScale);
        editor->setKeepsPaintedImages (false);
        const auto difference = compareBytes (paintWhole (*editor, c.pixelScale), keptAfterTick);
        EXPECT_EQ (difference.differingBytes, 0) << "after a tick: " << describe (difference);
    }
}

TEST_F (EditorOnScreenTest, KeptBackgroundFollowsTheLabel)
{
    const auto before = paintWhole (*editor, 1.0f);

    presets().loadPreset ("Factory/03 Small Speaker");
    const auto kept = paintWhole (*editor, 1.0f);
    editor->setKeepsPaintedImages (false);
    const auto afresh = paintWhole (*editor, 1.0f);

    EXPECT_GT (compareBytes (before, kept).differingBytes, 0) << "the label's new text shows";
    EXPECT_EQ (compareBytes (afresh, kept).differingBytes, 0);
}

TEST_F (EditorOnScreenTest, NothingPlayingAsksForNoRepaint)
{
    editor->tick(); // the meters' first paint
    takeRequests();
    paintWhole (*editor, 1.0f);

    for (int i = 0; i < 10; ++i)
    {
        editor->tick();
        EXPECT_TRUE (takeRequests().isEmpty()) << "tick " << i;
    }
}

TEST_F (EditorOnScreenTest, PlayingRepaintsTheDisplaysOnly)
{
    const auto layout = EditorLayout::compute (editor->getWidth(), editor->getHeight());
    paintWhole (*editor, 1.0f);
    takeRequests();

    juce::RectangleList<int> displays;
    displays.add (layout.massDisplay);
    displays.add (layout.inputMeter);
    displays.add (layout.outputMeter);

    bool massDisplayRepainted = false;
    for (int i = 0; i < 30; ++i)
    {
        playAndTick();
        const auto requested = takeRequests();
        for (const auto& area : requested)
            EXPECT_TRUE (displays.containsRectangle (area)) << area.toString();
        massDisplayRepainted = massDisplayRepainted || requested.intersects (layout.massDisplay);
        paintWhole (*editor, 1.0f);
    }
    EXPECT_TRUE (massDisplayRepainted);
}

TEST_F (EditorOnScreenTest, RepaintingTheAreasAskedForKeepsThePictureWhole)
{
    // Tick by tick while the riff plays, the window paints the editor clipped to the device pixels
    // of each area asked for, over the picture as it was: what the mass display covers is painted
    // by it alone, the rest by the background and the other children, and every pixel by someone.
    for (const auto pixelScale : { 1.0f, 1.5f })
    {
        SCOPED_TRACE ("pixel scale " + juce::String (pixelScale));
        auto picture = paintWhole (*editor, pixelScale);
        takeRequests();
        for (int tick = 0; tick < 12; ++tick)
        {
            SCOPED_TRACE (tick);
            playAndTick();
            auto requested = takeRequests();
            if (tick == 0) // once the whole display, its see-through corners and edges too
                requested.add (EditorLayout::compute (editor->getWidth(), editor->getHeight()).massDisplay);
            juce::RectangleList<int> devicePixels;
            for (const auto& area : requested)
                devicePixels.add ((area.toFloat() * pixelScale).getSmallestIntegerContainer());
            // Not cleared but filled with a colour that nothing paints: a pixel left unpainted shows it.
            for (const auto& pixels : devicePixels)
                picture.clear (pixels, juce::Colours::magenta);
            {
                juce::Graphics g (picture);
                g.reduceClipRegion (devicePixels);
                g.addTransform (juce::AffineTransform::scale (pixelScale));
                g.reduceClipRegion (editor->getLocalBounds());
                editor->paintEntireComponent (g, true);
            }

            // The framework clamps a shape that goes on past a clip's right edge to it, which can
            // cost the last column inside the clip a level; a pixel left unpainted is far away.
            const auto difference = compareBytes (paintWhole (*editor, pixelScale), picture);
            EXPECT_LE (difference.largestDifference, 1) << describe (difference);
        }
    }
}

TEST_F (EditorOnScreenTest, AnotherProgramsPresetFilesShowWithinASecond)
{
    const auto folder = PresetManager::getUserPresetDirectory().getChildFile ("Elsewhere");
    folder.createDirectory();
    // Folders last changed long ago, so only their times can tell of a change.
    const auto longAgo = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
    for (const auto& f : { folder, PresetManager::getUserPresetDirectory() })
        ASSERT_TRUE (f.setLastModificationTime (longAgo));
    presets().getPresetNames(); // listed before the change
    presets().setCurrentPresetName ("Elsewhere/Dub");
    ASSERT_EQ (editor->getPresetBar().getLabelText(), "ELSEWHERE/DUB");

    // waitFor: polls as the timer would, for at most one second.
    auto waitFor = [] (std::function<bool()> condition)
    {
        const auto start = juce::Time::getMillisecondCounter();
        while (juce::Time::getMillisecondCounter() - start < 1000)
        {
            if (condition())
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
        return condition();
    };
    auto menuItems = [this] {
        return PresetBar::createPresetMenu (presets().getPresetNames(), presets().getCurrentPresetName()).getNumItems();
    };

    // Written by another program: in the label, the menu and the stepping.
    ASSERT_TRUE (folder.getChildFile ("Dub.xml").replaceWithText ("<Lowkraft/>"));
    EXPECT_TRUE (waitFor ([this] { return editor->getPresetBar().getLabelText() == "05  ELSEWHERE/DUB"; }))
        << editor->getPresetBar().getLabelText();
    EXPECT_EQ (menuItems(), 5);
    presets().setCurrentPresetName ("Factory/04 Wreck the Trawl");
    button (">").onClick();
    EXPECT_EQ (presets().getCurrentPresetName(), "Elsewhere/Dub");

    // Renamed by another program.
    ASSERT_TRUE (folder.getChildFile ("Dub.xml").moveFileTo (folder.getChildFile ("Roots.xml")));
    EXPECT_TRUE (waitFor ([this] { return presets().getPresetNames().contains ("Elsewhere/Roots"); }));
    EXPECT_FALSE (presets().getPresetNames().contains ("Elsewhere/Dub"));
    EXPECT_EQ (editor->getPresetBar().getLabelText(), "ELSEWHERE/DUB");

    // Removed by another program.
    ASSERT_TRUE (folder.getChildFile ("Roots.xml").deleteFile());
    EXPECT_TRUE (waitFor ([this] { return presets().getPresetNames().size() == 4; }));
}

TEST_F (EditorOnScreenTest, ATrackingChoiceRepaintsAndChangesTheSelectorOnly)
{
    const auto layout = EditorLayout::compute (editor->getWidth(), editor->getHeight());
    editor->tick();
    const auto precise = paintWhole (*editor, 1.0f);
    takeRequests();

    // Chosen elsewhere (the menu, a restored state) and kept clean, so that the label stays.
    processor->setPitchTracking (PitchTracking::classic);
    presets().markClean();
    editor->tick();
    const auto requested = takeRequests();
    EXPECT_FALSE (requested.isEmpty());
    for (const auto& area : requested)
        EXPECT_TRUE (layout.trackingSelector.contains (area)) << area.toString();
    const auto classic = paintWhole (*editor, 1.0f);

    // Every pixel that differs lies on the selector, and its two lamps trade places.
    int differing = 0;
    for (int y = 0; y < precise.getHeight(); ++y)
        for (int x = 0; x < precise.getWidth(); ++x)
            if (precise.getPixelAt (x, y) != classic.getPixelAt (x, y))
            {
                ++differing;
                EXPECT_TRUE (layout.trackingSelector.contains (x, y)) << x << ", " << y;
            }
    EXPECT_GT (differing, 0);

    const auto plate = layout.trackingSelector.toFloat().reduced (1.0f);
    const float h = plate.getHeight();
    auto lampCentre = [&] (float halfLeft)
    { return juce::Point<int> ((int) (halfLeft + 0.56f * h), (int) plate.getCentreY()); };
    const auto classicLamp = lampCentre (plate.getX()), preciseLamp = lampCentre (plate.getCentreX());
    auto isLitAmber = [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 120 && c.getBlue() < 140; };
    EXPECT_TRUE (isLitAmber (precise.getPixelAt (preciseLamp.x, preciseLamp.y)));
    EXPECT_FALSE (isLitAmber (precise.getPixelAt (classicLamp.x, classicLamp.y)));
    EXPECT_TRUE (isLitAmber (classic.getPixelAt (classicLamp.x, classicLamp.y)));
    EXPECT_FALSE (isLitAmber (classic.getPixelAt (preciseLamp.x, preciseLamp.y)));

    // Nothing further to repaint while the choice stays.
    editor->tick();
    EXPECT_TRUE (takeRequests().isEmpty());
}

TEST_F (EditorOnScreenTest, ASubNoteRepaintsAndChangesTheReadoutOnlyOnTheMassDisplay)
{
    const auto layout = EditorLayout::compute (editor->getWidth(), editor->getHeight());
    editor->tick();
    const auto before = paintWhole (*editor, 1.0f);
    takeRequests();

    // A held E2, which the mass display is not given to analyse: only the readout and the meters
    // have news.
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer noMidi;
    for (int b = 0; b < 100; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
            for (int channel = 0; channel < 2; ++channel)
                block.setSample (channel, i,
                                 0.5f * std::sin (juce::MathConstants<float>::twoPi * 82.41f *
                                                  (float) (b * blockSize + i) / (float) DemoRiff::sampleRate));
        processor->processBlock (block, noMidi);
    }
    std::vector<float> drained (MassDisplay::maxPullSamples);
    while (processor->analysisRing.pull (drained.data(), drained.data(), MassDisplay::maxPullSamples) > 0)
    {
    }
    editor->tick();
    const auto requested = takeRequests();
    EXPECT_TRUE (requested.intersects (layout.subNoteReadout));
    for (const auto& area : requested)
    {
        if (!area.intersects (layout.inputMeter) && !area.intersects (layout.outputMeter))
        {
            EXPECT_TRUE (layout.subNoteReadout.contains (area)) << area.toString();
        }
    }
    const auto after = paintWhole (*editor, 1.0f);

    // On the mass display every pixel that differs lies in the readout, and there is amber text.
    int differing = 0, amber = 0;
    for (int y = layout.massDisplay.getY(); y < layout.massDisplay.getBottom(); ++y)
        for (int x = layout.massDisplay.getX(); x < layout.massDisplay.getRight(); ++x)
        {
            const auto pixel = after.getPixelAt (x, y);
            if (pixel == before.getPixelAt (x, y))
                continue;
            ++differing;
            EXPECT_TRUE (layout.subNoteReadout.contains (x, y)) << x << ", " << y;
            amber += pixel.getRed() > 180 && pixel.getGreen() > 100 && pixel.getBlue() < 110 ? 1 : 0;
        }
    EXPECT_GT (differing, 0);
    EXPECT_GT (amber, 10);

    // Nothing further while the note stays.
    editor->tick();
    for (const auto& area : takeRequests())
        EXPECT_FALSE (area.intersects (layout.subNoteReadout)) << area.toString();
}

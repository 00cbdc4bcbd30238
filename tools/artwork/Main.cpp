// lowkraft-artwork: draws the program's embedded images and icons and writes them as PNG files.
//   lowkraft-artwork OUTPUT_FOLDER
#include "ArtworkPainters.h"

#include <iostream>

namespace
{
bool writePng (const juce::Image& image, const juce::File& file)
{
    // FileOutputStream appends to an existing file, so an old image left in place would keep its
    // bytes in front of the new ones.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    if (!stream.openedOk())
        return false;
    // The PNG writer stores RGBA for images with alpha and RGB for those without.
    return juce::PNGImageFormat().writeImageToStream (image, stream);
}
} // namespace

// Exit codes: 2 for wrong usage, 1 if the folder or any image could not be written, 0 when
// everything was.
int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: lowkraft-artwork OUTPUT_FOLDER\n";
        return 2;
    }
    // A relative argument is resolved against the working directory; an absolute path is taken as
    // it is.
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    if (!folder.createDirectory())
    {
        std::cerr << "lowkraft-artwork: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    juce::ScopedJuceInitialiser_GUI framework; // fonts and graphics contexts need it

    struct Output
    {
        const char* fileName;
        // A function pointer delays painting until the loop reaches the entry, so these large
        // images are not all held in memory at once.
        juce::Image (*paint)();
    };
    const Output outputs[] = {
        { "lowkraft-chassis-texture-v1.png", ArtworkPainters::paintChassisTexture },
        { "lowkraft-knob-face-v2.png", ArtworkPainters::paintKnobFace },
        { "lowkraft-gnarly-bass-overlay-v1.png", ArtworkPainters::paintOverlayArt },
    };

    bool allWritten = true;
    auto write = [&] (const juce::Image& image, const juce::String& fileName)
    {
        const auto file = folder.getChildFile (fileName);
        const auto written = writePng (image, file);
        // One failure makes the final result a failure, but the remaining images are still
        // attempted.
        allWritten = allWritten && written;
        // The size is read after writePng has returned and its stream has closed, so buffered data
        // is already on disk.
        std::cout << (written ? "wrote " : "FAILED ") << file.getFullPathName() << " (" << file.getSize()
                  << " bytes)\n";
    };

    for (const auto& output : outputs)
        write (output.paint(), output.fileName);

    for (const int iconSize : { 16, 32, 48, 256 })
        write (ArtworkPainters::paintMakersMark (iconSize), "lowkraft-icon-" + juce::String (iconSize) + ".png");

    return allWritten ? 0 : 1;
}

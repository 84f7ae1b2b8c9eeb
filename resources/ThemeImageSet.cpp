#include "resources/ThemeImageSet.h"

#include "OrvantineImages.h"

#include "resources/PixelRuns.h"

#include <cctype>
#include <cstdint>

namespace
{
    const char* themeName (int theme) { return theme == ThemeImageSet::dark ? "dark" : "white"; }

    // The embedded resource name of a file name, as the binary-data tool mangles it.
    std::string resourceName (const std::string& fileName)
    {
        std::string name;
        for (char c : fileName)
            name += (std::isalnum ((unsigned char) c) != 0) ? c : '_';
        return name;
    }

    const ImageTable::Entry* find (const std::string& name, int theme)
    {
        for (auto& e : ThemeImageSet::table())
            if (e.name == name && (e.theme == "fixed" || e.inTheme (themeName (theme))))
                return &e;
        return nullptr;
    }

    struct EmbeddedFile
    {
        const void* data = nullptr;
        int size = 0;
    };

    EmbeddedFile embeddedFile (const ImageTable::Entry& e, int theme)
    {
        EmbeddedFile f;
        f.data = OrvantineImages::getNamedResource (resourceName (e.fileName (themeName (theme))).c_str(), f.size);
        return f.data != nullptr && f.size > 0 ? f : EmbeddedFile();
    }

    // A stored picture as an image. Software images of ARGB pixels have rows without padding,
    // so the pixels are read straight into the image's memory.
    juce::Image readPicture (const EmbeddedFile& f)
    {
        const auto size = PixelRuns::sizeOf (f.data, (size_t) f.size);
        if (size.width <= 0)
            return {};

        juce::Image image (juce::Image::ARGB, size.width, size.height, false, juce::SoftwareImageType());
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        if (pixels.pixelStride != 4 || pixels.lineStride != 4 * size.width
            || ! PixelRuns::read (f.data, (size_t) f.size, reinterpret_cast<std::uint32_t*> (pixels.data),
                                  (size_t) size.width * (size_t) size.height))
            return {};
        return image;
    }

    // Each stored picture is read once per process: the framework's image cache keeps it, under
    // the address of its data, for every instance and editor (an instance's slots hold it alive).
    juce::Image cachedPicture (const EmbeddedFile& f)
    {
        if (f.data == nullptr)
            return {};

        const auto hash = (juce::int64) (juce::pointer_sized_int) f.data;
        auto image = juce::ImageCache::getFromHashCode (hash);
        if (image.isNull())
        {
            image = readPicture (f);
            if (image.isValid())
                juce::ImageCache::addImageToCache (image, hash);
        }
        return image;
    }
}

namespace ThemeImageSet
{
    const std::vector<ImageTable::Entry>& table()
    {
        static const auto entries = ImageTable::parse (std::string (OrvantineImages::images_table,
                                                                    (size_t) OrvantineImages::images_tableSize));
        return entries;
    }

    juce::MemoryBlock fileData (const ImageTable::Entry& e, int theme)
    {
        int size = 0;
        const auto* data = OrvantineImages::getNamedResource (resourceName (e.fileName (themeName (theme))).c_str(), size);
        return data != nullptr ? juce::MemoryBlock (data, (size_t) size) : juce::MemoryBlock();
    }

    void fill (ThemeImageSlots& slots, int theme)
    {
        if (theme != white && theme != dark)
            return;

        // The background first, then the other slots in slot order.
        for (int slot = 0; slot < ThemeSlot::numSlots; ++slot)
            for (auto& e : table())
                if (e.slot == slot && e.inTheme (themeName (theme)))
                    slots[(size_t) slot] = cachedPicture (embeddedFile (e, theme));
    }

    juce::Image picture (const std::string& name, int theme)
    {
        if (auto* e = find (name, theme))
            return cachedPicture (embeddedFile (*e, theme));
        return {};
    }

    juce::Image glideKnobStrip (int theme)     { return picture ("glideKnob", theme); }
    juce::Image settingsBackground (int theme) { return picture ("settingsBackground", theme); }
    juce::Image keyboardModeImage (int theme)  { return picture ("keyboardMode", theme); }
    juce::Image fixedImage (const std::string& name) { return picture (name, white); }
}

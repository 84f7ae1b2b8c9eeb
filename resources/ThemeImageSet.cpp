#include "resources/ThemeImageSet.h"

#include "OrvantineImages.h"

#include <cctype>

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

    juce::Image decode (const ImageTable::Entry& e, int theme)
    {
        int size = 0;
        const auto* data = OrvantineImages::getNamedResource (resourceName (e.fileName (themeName (theme))).c_str(), size);
        if (data == nullptr || size <= 0)
            return {};
        return juce::ImageCache::getFromMemory (data, size);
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
                    slots[(size_t) slot] = decode (e, theme);
    }

    juce::Image picture (const std::string& name, int theme)
    {
        if (auto* e = find (name, theme))
            return decode (*e, theme);
        return {};
    }

    juce::Image glideKnobStrip (int theme)     { return picture ("glideKnob", theme); }
    juce::Image settingsBackground (int theme) { return picture ("settingsBackground", theme); }
    juce::Image keyboardModeImage (int theme)  { return picture ("keyboardMode", theme); }
    juce::Image fixedImage (const std::string& name) { return picture (name, white); }
}

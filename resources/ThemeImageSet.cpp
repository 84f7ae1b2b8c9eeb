#include "resources/ThemeImageSet.h"

#include "OrvantineImages.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <thread>
#include <vector>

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

    juce::Image decode (const ImageTable::Entry& e, int theme)
    {
        const auto f = embeddedFile (e, theme);
        return f.data != nullptr ? juce::ImageCache::getFromMemory (f.data, f.size) : juce::Image();
    }

    // What ImageCache::getFromMemory does for each file, but with the files that are not cached
    // yet decoded on a few threads at once: decoding is most of a first instance's construction
    // and the files are independent. The cache is read and filled on the calling thread only.
    std::vector<juce::Image> decodeAll (const std::vector<EmbeddedFile>& files)
    {
        const auto hashOf = [] (const void* data) { return (juce::int64) (juce::pointer_sized_int) data; };
        std::vector<juce::Image> images (files.size());
        std::vector<size_t> missing;
        for (size_t i = 0; i < files.size(); ++i)
        {
            if (files[i].data == nullptr)
                continue;
            images[i] = juce::ImageCache::getFromHashCode (hashOf (files[i].data));
            if (images[i].isNull())
                missing.push_back (i);
        }

        std::atomic<size_t> next { 0 };
        const auto work = [&]
        {
            for (size_t m; (m = next++) < missing.size();)
                images[missing[m]] = juce::ImageFileFormat::loadFrom (files[missing[m]].data, (size_t) files[missing[m]].size);
        };
        const size_t helpers = std::min<size_t> ({ missing.size() / 4, 3, std::max (1u, std::thread::hardware_concurrency()) - 1 });
        std::vector<std::thread> threads;
        for (size_t t = 0; t < helpers; ++t)
            threads.emplace_back (work);
        work();
        for (auto& t : threads)
            t.join();

        for (size_t m : missing)
            juce::ImageCache::addImageToCache (images[m], hashOf (files[m].data));
        return images;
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

        // The background first, then the other slots in slot order. A file that several slots
        // use is decoded once; they share the image, as through the cache.
        std::vector<int> slotOfJob;
        std::vector<size_t> fileOfJob;
        std::vector<EmbeddedFile> files;
        for (int slot = 0; slot < ThemeSlot::numSlots; ++slot)
            for (auto& e : table())
                if (e.slot == slot && e.inTheme (themeName (theme)))
                {
                    const auto f = embeddedFile (e, theme);
                    size_t index = 0;
                    while (index < files.size() && (f.data == nullptr || files[index].data != f.data))
                        ++index;
                    if (index == files.size())
                        files.push_back (f);
                    slotOfJob.push_back (slot);
                    fileOfJob.push_back (index);
                }

        const auto images = decodeAll (files);
        for (size_t job = 0; job < slotOfJob.size(); ++job)
            slots[(size_t) slotOfJob[job]] = images[fileOfJob[job]];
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

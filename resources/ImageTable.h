#pragma once

// Reader of images.table, the one list of the pictures the plug-in embeds. Shared by the image
// generator (a build-machine tool) and the plug-in, so it uses the standard library only.

#include <cstdlib>
#include <string>
#include <vector>

namespace ImageTable
{
    struct Entry
    {
        std::string name;
        int slot = -1;                 // ThemeImages slot, -1 for a picture without one
        std::string theme;             // both, white, dark, shared or fixed
        int width = 0, height = 0;
        std::string layout;            // e.g. "knob:61", "tabs:4:4:59:20:60"
        std::vector<std::string> arguments;

        bool hasArgument (const std::string& argument) const
        {
            for (auto& a : arguments)
                if (a == argument)
                    return true;
            return false;
        }

        bool isJpeg() const { return hasArgument ("format:jpeg"); }

        // Whether the picture belongs to the given theme's set ("white" or "dark").
        bool inTheme (const std::string& t) const
        {
            return theme == "both" || theme == "shared" || theme == t;
        }

        // The embedded file name of the picture in the given theme.
        std::string fileName (const std::string& t) const
        {
            const std::string ext = isJpeg() ? ".jpg" : ".png";
            if (theme == "shared" || theme == "fixed")
                return name + ext;
            return t + "_" + name + ext;
        }
    };

    inline std::vector<std::string> split (const std::string& s, char separator)
    {
        std::vector<std::string> parts;
        std::string current;
        for (char c : s)
        {
            if (c == separator) { parts.push_back (current); current.clear(); }
            else current += c;
        }
        parts.push_back (current);
        return parts;
    }

    inline std::string trim (const std::string& s)
    {
        const auto first = s.find_first_not_of (" \t\r\n");
        if (first == std::string::npos)
            return {};
        const auto last = s.find_last_not_of (" \t\r\n");
        return s.substr (first, last - first + 1);
    }

    // Parses the whole table; malformed lines are skipped, so a reader never fails half way.
    inline std::vector<Entry> parse (const std::string& text)
    {
        std::vector<Entry> entries;
        for (auto line : split (text, '\n'))
        {
            line = trim (line);
            if (line.empty() || line[0] == '#')
                continue;

            auto fields = split (line, '|');
            if (fields.size() < 6)
                continue;
            for (auto& f : fields)
                f = trim (f);

            Entry e;
            e.name = fields[0];
            e.slot = fields[1] == "-" ? -1 : std::atoi (fields[1].c_str());
            e.theme = fields[2];
            e.width = std::atoi (fields[3].c_str());
            e.height = std::atoi (fields[4].c_str());
            e.layout = fields[5];
            if (fields.size() > 6 && ! fields[6].empty())
                for (auto& a : split (fields[6], ';'))
                    e.arguments.push_back (trim (a));

            if (e.name.empty() || e.width <= 0 || e.height <= 0)
                continue;
            entries.push_back (std::move (e));
        }
        return entries;
    }
}

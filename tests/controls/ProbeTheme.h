#pragma once

// The probe theme: a picture for every slot of the table, at the table's size, whose frames, tab
// cells and halves are each one unique flat colour (Gui::probeColour of a running index), so a
// snapshot of a control tells which frame, cell or half it shows.

#include "resources/ThemeImageSet.h"
#include "tests/controls/GuiHarness.h"

namespace Gui
{
    struct ProbeLayout { int rows = 1, columns = 1, rowHeight = 0, pitch = 0; };

    inline ProbeLayout probeLayoutOf (const ImageTable::Entry& e)
    {
        const auto f = ImageTable::split (e.layout, ':');
        if (f[0] == "knob" || f[0] == "spinner")
            return { std::atoi (f[1].c_str()), 1, e.height / std::atoi (f[1].c_str()), 0 };
        if (f[0] == "tabs")
            return { std::atoi (f[2].c_str()), std::atoi (f[1].c_str()), std::atoi (f[4].c_str()), std::atoi (f[5].c_str()) };
        if (f[0] == "twostate" || f[0] == "twostate-icon" || f[0] == "tool" || f[0] == "meter")
            return { 2, 1, e.height / 2, 0 };
        if (f[0] == "lfowaves")
            return { 5, 1, 25, 0 };
        return {};
    }

    // Slot pictures of the white set's sizes; colours start at firstColour so two probe themes differ.
    inline ThemeImageSlots probeTheme (int firstColour = 0)
    {
        ThemeImageSlots slots;
        for (auto& e : ThemeImageSet::table())
        {
            if (e.slot < 0 || ! e.inTheme ("white"))
                continue;
            const auto l = probeLayoutOf (e);
            slots[(size_t) e.slot] = probePicture (e.width, e.height, l.rows, l.columns, l.rowHeight, l.pitch,
                                                   firstColour + e.slot * 100);
        }
        return slots;
    }
}

#pragma once

// A thin view of an X display for the window smoke tests: the window-manager atoms that a bare
// server lacks, the top-level windows of a process, their geometry and children, screen captures
// and the close request a window manager sends. No Xlib types leak out of here.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace XDisplay
{
    using WindowId = unsigned long;

    struct Geometry
    {
        int x = 0, y = 0, width = 0, height = 0;
        bool viewable = false;
    };

    // The pixels of a window as 0xRRGGBB.
    struct Capture
    {
        int width = 0, height = 0;
        std::vector<std::uint32_t> rgb;

        std::uint32_t at (int x, int y) const { return rgb[(size_t) (y * width + x)]; }
        int distinctColours (int x, int y, int w, int h) const;
    };

    class Connection
    {
    public:
        Connection(); // the display named by DISPLAY
        ~Connection();
        Connection (const Connection&) = delete;
        Connection& operator= (const Connection&) = delete;

        bool isOpen() const { return display != nullptr; }

        // Creates the atoms a window manager would have created, so that a program that only looks
        // them up finds them. With the server's -noreset they outlive this connection.
        void internWindowManagerAtoms();

        std::vector<WindowId> topLevelWindowsOf (int pid);
        std::vector<WindowId> childrenOf (WindowId window);
        Geometry geometry (WindowId window);
        Capture capture (WindowId window);
        bool requestClose (WindowId window);

        // A user's drag through the XTest extension: the left button pressed at (x, y) of the
        // window, the pointer moved by (dx, dy) in steps, released. Between steps, 'pump' runs.
        bool drag (WindowId window, int x, int y, int dx, int dy, const std::function<void()>& pump);

        // Keys typed through XTest into the window that has the keyboard: each printable ASCII
        // character of `text` (with Shift where its key needs it), or one key by its X name
        // ("Return"). Between keys, 'pump' runs.
        bool typeText (const std::string& text, const std::function<void()>& pump);
        bool pressKey (const std::string& keyName, const std::function<void()>& pump);

        // The window's title (WM_NAME), empty when it has none.
        std::string name (WindowId window);

        // The mapped windows titled `title` anywhere in the tree: a window manager puts the
        // programs' windows into frames of its own.
        std::vector<WindowId> shownWindowsNamed (const std::string& title);

        // Whether a window manager runs on the display (it names its check window on the root).
        bool hasWindowManager();

    private:
        void* display = nullptr;
    };

    const std::vector<std::string>& windowManagerAtoms();
}

/*
 * Wraps an Xlib connection so tests can find, inspect and drive the windows of another process. It
 * finds top-level windows by process id or shown windows by title, reads geometry, and grabs
 * window pixels as packed RGB. It also sends a close request and fakes drags and key presses
 * through the XTest extension. Connection owns the Display opened from the environment and closes
 * it on destruction; no method checks that handle, so the connection must have opened before any
 * call. Each fake input event is followed by XSync and then the caller's optional pump, so the
 * caller's event loop handles each step before the next one is sent.
 */
#include "tests/window/XDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <unordered_set>

namespace XDisplay
{
    namespace
    {
        ::Display* dpy (void* d) { return static_cast<::Display*> (d); }

        // A window may vanish between listing and asking; such errors are answered, not fatal.
        int ignoreErrors (::Display*, XErrorEvent*) { return 0; }

        // Counts the trailing zero bits of a channel mask, which is how far a masked pixel must be
        // shifted right to bring that channel down to bit 0; a mask of 0xff00 gives 8, and a zero
        // mask gives 0.
        int shiftOf (unsigned long mask)
        {
            int shift = 0;
            while (mask != 0 && (mask & 1u) == 0)
            {
                mask >>= 1;
                ++shift;
            }
            return shift;
        }
    }

    // The list is built on the first call and kept for the life of the program, so callers may
    // hold the reference.
    const std::vector<std::string>& windowManagerAtoms()
    {
        // The atoms that are looked up only if they exist (a window manager creates them): the
        // close protocol, the window state and type hints. _NET_FRAME_EXTENTS stays absent, as no
        // window manager will ever set it.
        static const std::vector<std::string> names {
            "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING", "WM_STATE", "WM_CHANGE_STATE",
            "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_ABOVE",
            "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
            "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_MINIMIZE",
        };
        return names;
    }

    // Only the right and bottom edges are clipped, against width and height, so x and y must not
    // be negative; a rectangle lying wholly beyond those edges gives 0.
    int Capture::distinctColours (int x, int y, int w, int h) const
    {
        std::unordered_set<std::uint32_t> seen;
        for (int row = y; row < y + h && row < height; ++row)
            for (int column = x; column < x + w && column < width; ++column)
                seen.insert (at (column, row));
        return (int) seen.size();
    }

    // A null name opens the display named by the DISPLAY environment variable. The error handler
    // is process-wide and is installed only when that succeeds.
    Connection::Connection()
    {
        display = XOpenDisplay (nullptr);
        if (display != nullptr)
            XSetErrorHandler (ignoreErrors);
    }

    Connection::~Connection()
    {
        if (display != nullptr)
            XCloseDisplay (dpy (display));
    }

    // Interning with only_if_exists False creates each atom on the server, so later lookups that
    // pass True, as requestClose does, find them even when no window manager runs. XSync waits
    // until the server has made them all.
    void Connection::internWindowManagerAtoms()
    {
        for (auto& name : windowManagerAtoms())
            XInternAtom (dpy (display), name.c_str(), False);
        XSync (dpy (display), False);
    }

    // Only direct children of the root are examined, so a window nested under another window is
    // not found. A missing _NET_WM_PID atom means no client has set it, so the result is empty.
    std::vector<WindowId> Connection::topLevelWindowsOf (int pid)
    {
        std::vector<WindowId> found;
        const Atom pidAtom = XInternAtom (dpy (display), "_NET_WM_PID", True);
        if (pidAtom == None)
            return found;
        for (auto window : childrenOf (DefaultRootWindow (dpy (display))))
        {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, remaining = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty (dpy (display), window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                                    &remaining, &data) == Success && data != nullptr)
            {
                // Xlib hands back format-32 properties as an array of long, hence the unsigned
                // long read before comparing with pid.
                if (format == 32 && count == 1 && (int) *reinterpret_cast<unsigned long*> (data) == pid)
                    found.push_back (window);
                XFree (data);
            }
        }
        return found;
    }

    std::vector<WindowId> Connection::childrenOf (WindowId window)
    {
        std::vector<WindowId> result;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        // XQueryTree returns zero on failure, and children may be null when the window has no
        // children.
        if (XQueryTree (dpy (display), window, &root, &parent, &children, &count) != 0 && children != nullptr)
        {
            result.assign (children, children + count);
            XFree (children);
        }
        return result;
    }

    Geometry Connection::geometry (WindowId window)
    {
        Geometry g;
        XWindowAttributes attributes;
        // x and y are relative to the parent. viewable is true only for IsViewable, which needs
        // the window and all its ancestors mapped. When the attributes can't be read, g keeps its
        // default values.
        if (XGetWindowAttributes (dpy (display), window, &attributes) != 0)
            g = { attributes.x, attributes.y, attributes.width, attributes.height, attributes.map_state == IsViewable };
        return g;
    }

    Capture Connection::capture (WindowId window)
    {
        Capture c;
        const auto g = geometry (window);
        // An empty Capture, with no size and no pixels, covers unmapped or zero-sized windows as
        // well as a failed XGetImage.
        if (! g.viewable || g.width <= 0 || g.height <= 0)
            return c;
        XImage* image = XGetImage (dpy (display), window, 0, 0, (unsigned) g.width, (unsigned) g.height, AllPlanes, ZPixmap);
        if (image == nullptr)
            return c;
        // With a 24-bit red mask of 0xff0000 the shift is 16, so the pixel 0x123456 yields a red
        // value of 0x12. The & 0xff keeps eight bits per channel.
        const int rs = shiftOf (image->red_mask), gs = shiftOf (image->green_mask), bs = shiftOf (image->blue_mask);
        c.width = g.width;
        c.height = g.height;
        c.rgb.resize ((size_t) (g.width * g.height));
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x)
            {
                const unsigned long p = XGetPixel (image, x, y);
                const auto r = (std::uint32_t) ((p & image->red_mask) >> rs) & 0xff;
                const auto gr = (std::uint32_t) ((p & image->green_mask) >> gs) & 0xff;
                const auto b = (std::uint32_t) ((p & image->blue_mask) >> bs) & 0xff;
                // Pixels are stored row-major as 0xRRGGBB at index y * width + x.
                c.rgb[(size_t) (y * g.width + x)] = (r << 16) | (gr << 8) | b;
            }
        XDestroyImage (image);
        return c;
    }

    // Returns false when either atom was never interned by internWindowManagerAtoms or by any
    // client. A true result only means the message was sent, not that the window closed.
    bool Connection::requestClose (WindowId window)
    {
        const Atom protocols = XInternAtom (dpy (display), "WM_PROTOCOLS", True);
        const Atom deleteWindow = XInternAtom (dpy (display), "WM_DELETE_WINDOW", True);
        if (protocols == None || deleteWindow == None)
            return false;
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) deleteWindow;
        event.xclient.data.l[1] = CurrentTime;
        // An empty event mask sends the message to the client that created the window.
        const bool sent = XSendEvent (dpy (display), window, False, NoEventMask, &event) != 0;
        XSync (dpy (display), False);
        return sent;
    }

    // Returns false without sending any event when XTest is absent or the coordinates can't be
    // translated. x and y are window-relative and are turned into root coordinates, because the
    // fake motion events use absolute positions on the current screen (-1).
    bool Connection::drag (WindowId window, int x, int y, int dx, int dy, const std::function<void()>& pump)
    {
        int event = 0, error = 0, major = 0, minor = 0;
        if (! XTestQueryExtension (dpy (display), &event, &error, &major, &minor))
            return false;
        int rootX = 0, rootY = 0;
        Window child = 0;
        if (! XTranslateCoordinates (dpy (display), window, DefaultRootWindow (dpy (display)), x, y, &rootX, &rootY, &child))
            return false;
        auto step = [&] {
            XSync (dpy (display), False);
            if (pump)
                pump();
        };
        XTestFakeMotionEvent (dpy (display), -1, rootX, rootY, CurrentTime);
        step();
        XTestFakeButtonEvent (dpy (display), 1, True, CurrentTime);
        step();
        constexpr int steps = 10;
        for (int i = 1; i <= steps; ++i)
        {
            // Integer division spreads the move over ten steps and always ends exactly at the
            // target; dx 25 gives the offsets 2, 5, 7, 10, 12, 15, 17, 20, 22, 25.
            XTestFakeMotionEvent (dpy (display), -1, rootX + dx * i / steps, rootY + dy * i / steps, CurrentTime);
            step();
        }
        XTestFakeButtonEvent (dpy (display), 1, False, CurrentTime);
        step();
        return true;
    }

    namespace
    {
        // Presses and releases one key code, with Shift around it when asked.
        void tap (::Display* d, KeyCode code, bool shifted, const std::function<void()>& pump)
        {
            // Shift is pressed before the key and released after it. There is one sync and pump
            // after the press and one after the releases.
            const KeyCode shift = XKeysymToKeycode (d, XK_Shift_L);
            auto step = [&] {
                XSync (d, False);
                if (pump)
                    pump();
            };
            if (shifted)
                XTestFakeKeyEvent (d, shift, True, CurrentTime);
            XTestFakeKeyEvent (d, code, True, CurrentTime);
            step();
            XTestFakeKeyEvent (d, code, False, CurrentTime);
            if (shifted)
                XTestFakeKeyEvent (d, shift, False, CurrentTime);
            step();
        }
    }

    // Stops at the first character that no key produces, and the characters before it stay typed.
    bool Connection::typeText (const std::string& text, const std::function<void()>& pump)
    {
        for (char c : text)
        {
            // Printable ASCII characters are their own keysyms.
            const auto symbol = (KeySym) (unsigned char) c;
            const KeyCode code = XKeysymToKeycode (dpy (display), symbol);
            if (code == 0)
                return false;
            // A character needs Shift when its key's unshifted keysym differs from it; 'A' maps to
            // the key whose level 0 is 'a', so it is shifted.
            const bool shifted = XkbKeycodeToKeysym (dpy (display), code, 0, 0) != symbol;
            tap (dpy (display), code, shifted, pump);
        }
        return true;
    }

    bool Connection::pressKey (const std::string& keyName, const std::function<void()>& pump)
    {
        // keyName is a keysym name such as "Return". Unknown names and keysyms with no key on the
        // keymap return false, and nothing is sent.
        const KeySym symbol = XStringToKeysym (keyName.c_str());
        const KeyCode code = symbol != NoSymbol ? XKeysymToKeycode (dpy (display), symbol) : 0;
        if (code == 0)
            return false;
        tap (dpy (display), code, false, pump);
        return true;
    }

    std::string Connection::name (WindowId window)
    {
        // The bytes as set: programs write UTF-8 titles.
        XTextProperty property {};
        std::string result;
        // Only WM_NAME is read, and a window without it gives an empty string.
        if (XGetWMName (dpy (display), window, &property) != 0 && property.value != nullptr)
        {
            result.assign (reinterpret_cast<const char*> (property.value), property.nitems);
            XFree (property.value);
        }
        return result;
    }

    // Walks the whole tree below the root depth-first, and pushes every child whether or not it
    // matches, so same-titled windows nested inside a match are found too. Geometry is queried
    // only for windows whose name matched.
    std::vector<WindowId> Connection::shownWindowsNamed (const std::string& title)
    {
        std::vector<WindowId> found;
        std::vector<WindowId> pending { DefaultRootWindow (dpy (display)) };
        while (! pending.empty())
        {
            const auto window = pending.back();
            pending.pop_back();
            for (auto child : childrenOf (window))
            {
                if (name (child) == title && geometry (child).viewable)
                    found.push_back (child);
                pending.push_back (child);
            }
        }
        return found;
    }

    bool Connection::hasWindowManager()
    {
        const Atom check = XInternAtom (dpy (display), "_NET_SUPPORTING_WM_CHECK", True);
        if (check == None)
            return false;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        // Only the root's property is read; the window it names is not checked.
        const bool set = XGetWindowProperty (dpy (display), DefaultRootWindow (dpy (display)), check, 0, 1, False,
                                             XA_WINDOW, &type, &format, &count, &remaining, &data) == Success
                      && data != nullptr && count == 1;
        // Xlib may allocate data even when the count check fails, so it is freed apart from the
        // test.
        if (data != nullptr)
            XFree (data);
        return set;
    }
}

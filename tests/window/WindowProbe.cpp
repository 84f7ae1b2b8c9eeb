// orvantine-window-probe: the window smoke test's X side, run under xvfb-run.
//   orvantine-window-probe atoms
//       creates the window-manager atoms a bare X server lacks (run first; the server keeps them
//       with -noreset).
//   orvantine-window-probe wait-window-manager
//       waits (up to 30 s) until a window manager runs on the display.
//   orvantine-window-probe standalone APP SNAPSHOTS OUT [LIBRARY]
//       starts the Standalone with a fresh HOME (holding a copy of LIBRARY as its data directory),
//       finds its top-level window, checks that the editor inside is 907 x 568 and drawn (it
//       matches the headless snapshot SNAPSHOTS/white-fx.png and shows many colours), clicks the MOD
//       tab and expects SNAPSHOTS/white-mod.png, writes the window's pictures to
//       OUT/standalone-fx.png and -mod.png, closes the window as a window manager does and expects
//       the program to end by itself with status 0.
//   orvantine-window-probe standalone-choose APP SNAPSHOTS OUT LIBRARY
//       starts the Standalone with a fresh HOME without a data directory, answers the folder
//       chooser that asks for one by typing the path of a copy of LIBRARY, expects data.kt to name
//       it and the editor to show SNAPSHOTS/white-fx.png once the wait overlay has gone
//       (OUT/standalone-chooser.png and -chosen.png), and closes the window as above.
//   orvantine-window-probe click PID X Y [DX DY]
//       presses the left button at (X, Y) of the editor in the window of the running process PID,
//       moves by (DX, DY) and releases (the idle bench picks its page so).
//   orvantine-window-probe menu PID ROW ROWS
//       clicks row ROW (from 0) of the ROWS rows of the pop-up menu that PID shows.

#include "tests/window/XDisplay.h"

#include <juce_graphics/juce_graphics.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    constexpr int editorWidth = 907, editorHeight = 568;

    int fail (const juce::String& message)
    {
        std::fprintf (stderr, "orvantine-window-probe: %s\n", message.toRawUTF8());
        return 1;
    }

    void sleepMs (int ms) { juce::Thread::sleep (ms); }

    // True once the child has ended; its status is then in 'status'.
    bool hasEnded (pid_t pid, int& status)
    {
        const pid_t r = waitpid (pid, &status, WNOHANG);
        if (r < 0)
            status = -1; // lost: counts as a failure
        return r != 0;
    }

    struct Match
    {
        int dx = 0, dy = 0;
        double fraction = 0.0;
    };

    // Where the reference picture sits in the capture: the offset (within a window decoration's
    // reach) with the most identical pixels.
    Match locate (const XDisplay::Capture& shot, const juce::Image& reference)
    {
        const juce::Image::BitmapData ref (reference, juce::Image::BitmapData::readOnly);
        auto refAt = [&] (int x, int y) { return ref.getPixelColour (x, y).getARGB() & 0xffffffu; };
        auto score = [&] (int dx, int dy, int step) {
            int same = 0, total = 0;
            for (int y = 0; y < reference.getHeight(); y += step)
                for (int x = 0; x < reference.getWidth(); x += step, ++total)
                    if (shot.at (dx + x, dy + y) == refAt (x, y))
                        ++same;
            return total > 0 ? (double) same / total : 0.0;
        };
        Match best;
        for (int dy = 0; dy + reference.getHeight() <= shot.height && dy <= 64; ++dy)
            for (int dx = 0; dx + reference.getWidth() <= shot.width && dx <= 16; ++dx)
            {
                const double s = score (dx, dy, 5);
                if (s > best.fraction)
                    best = { dx, dy, s };
            }
        if (best.fraction > 0.0)
            best.fraction = score (best.dx, best.dy, 1);
        return best;
    }

    bool writePng (const XDisplay::Capture& shot, const juce::File& file)
    {
        juce::Image image (juce::Image::RGB, shot.width, shot.height, false);
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x)
                image.setPixelAt (x, y, juce::Colour ((juce::uint32) (0xff000000u | shot.at (x, y))));
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        return out.openedOk() && png.writeImageToStream (image, out);
    }

    juce::Image loadReference (const juce::File& file)
    {
        const auto image = juce::ImageFileFormat::loadFrom (file);
        if (image.getWidth() == editorWidth && image.getHeight() == editorHeight)
            return image;
        fail ("the reference " + file.getFullPathName() + " is not a 907 x 568 picture");
        return {};
    }

    // Captures the window until the reference shows in it (or 60 s pass: a loaded machine is slow to
    // draw); the picture goes to the file.
    Match captureUntilShown (XDisplay::Connection& x, XDisplay::WindowId window, const juce::Image& reference,
                             const juce::File& shotFile, XDisplay::Capture& shot)
    {
        Match match;
        for (int waited = 0; waited < 60000; waited += 200)
        {
            shot = x.capture (window);
            if (shot.width > 0)
            {
                match = locate (shot, reference);
                if (match.fraction >= 0.95)
                    break;
            }
            sleepMs (200);
        }
        if (shot.width > 0 && writePng (shot, shotFile))
            std::printf ("picture %s\n", shotFile.getFullPathName().toRawUTF8());
        else
            fail ("cannot capture the window into " + shotFile.getFullPathName());
        return match;
    }

    // One run of the Standalone with a fresh HOME: started, its window found, closed as a window
    // manager closes it, and expected to end by itself with status 0.
    struct Session
    {
        XDisplay::Connection x;
        juce::File home;
        pid_t pid = -1;
        int status = 0;
        bool ended = false;
        XDisplay::WindowId window = 0;
        XDisplay::Geometry geometry;

        ~Session()
        {
            if (pid > 0 && ! ended)
            {
                kill (pid, SIGKILL);
                waitpid (pid, &status, 0);
            }
            if (home != juce::File())
                home.deleteRecursively();
        }

        juce::File settingsFolder() const { return home.getChildFile ("Documents/Brennivale/Orvantine"); }

        bool makeHome()
        {
            char pattern[] = "/tmp/orvantine-window-home-XXXXXX";
            const char* made = mkdtemp (pattern);
            if (made != nullptr)
                home = juce::File (made);
            return made != nullptr || fail ("no temporary folder") == 0;
        }

        bool start (const char* app)
        {
            if (! x.isOpen())
                return fail ("no X display") == 0;

            const pid_t parent = getpid();
            pid = fork();
            if (pid == 0)
            {
                // The program ends with its test, whatever happens to the test.
                prctl (PR_SET_PDEATHSIG, SIGKILL);
                if (getppid() != parent)
                    _exit (127);
                setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
                execl (app, app, (char*) nullptr);
                _exit (127);
            }
            return pid > 0 || fail ("cannot start " + juce::String (app)) == 0;
        }

        // The top-level window of at least `width` x `height` other than `other`, mapped, within 30 s.
        XDisplay::WindowId findWindow (int width, int height, XDisplay::WindowId other, XDisplay::Geometry& g)
        {
            for (int waited = 0; waited < 30000; waited += 50)
            {
                if (hasEnded (pid, status))
                {
                    ended = true;
                    fail ("the Standalone ended early");
                    return 0;
                }
                for (auto w : x.topLevelWindowsOf ((int) pid))
                {
                    const auto wg = x.geometry (w);
                    if (w != other && wg.viewable && wg.width >= width && wg.height >= height)
                    {
                        g = wg;
                        return w;
                    }
                }
                sleepMs (50);
            }
            return 0;
        }

        bool findMainWindow()
        {
            window = findWindow (editorWidth, editorHeight, 0, geometry);
            if (window == 0)
                return fail ("no window of 907 x 568 or more appeared within 30 s") == 0;
            std::printf ("window 0x%lx at %d,%d size %d x %d\n", window, geometry.x, geometry.y, geometry.width, geometry.height);
            return true;
        }

        // The editor's picture in the window matches the reference; its place in the window.
        bool shows (const juce::Image& reference, const juce::File& shotFile, Match& match)
        {
            XDisplay::Capture shot;
            match = captureUntilShown (x, window, reference, shotFile, shot);
            if (shot.width == 0)
                return false;
            const int colours = shot.distinctColours (match.dx, match.dy, editorWidth, editorHeight);
            std::printf ("editor at %d,%d inside the window; %.2f %% of its pixels as in the headless snapshot; %d colours\n",
                         match.dx, match.dy, 100.0 * match.fraction, colours);
            if (match.fraction < 0.95)
                return fail ("the window does not show the editor's picture") == 0;
            if (colours < 64)
                return fail ("the editor shows only " + juce::String (colours) + " colours") == 0;
            return true;
        }

        int closeAndFinish (bool good)
        {
            if (! x.requestClose (window))
                return fail ("cannot send the close request");
            for (int waited = 0; waited < 60000 && ! ended; waited += 50)
            {
                if (hasEnded (pid, status))
                    ended = true;
                else
                    sleepMs (50);
            }
            if (! ended)
                return fail ("the Standalone did not end within 60 s of the close request");
            if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
                return fail ("the Standalone ended with status " + juce::String (status));
            std::printf ("closed cleanly\n");
            return good ? 0 : 1;
        }
    };

    // How much of the rack's panels at the given places of the capture shows the reference's
    // panels at the places `from` names (the FX page: rack panels at (6 + 128 p, 322), 128 x 239).
    double rackPanelsMatch (const XDisplay::Capture& shot, const juce::Image& reference, const Match& m,
                            const std::vector<std::pair<int, int>>& placeFrom)
    {
        const juce::Image::BitmapData ref (reference, juce::Image::BitmapData::readOnly);
        int same = 0, total = 0;
        for (auto [place, from] : placeFrom)
            for (int y = 322; y < 322 + 239; ++y)
                for (int x = 0; x < 128; ++x, ++total)
                    if (shot.at (m.dx + 6 + 128 * place + x, m.dy + y)
                        == (ref.getPixelColour (6 + 128 * from + x, y).getARGB() & 0xffffffu))
                        ++same;
        return total > 0 ? (double) same / total : 0.0;
    }

    // A fresh HOME holding the library in its default data directory: no chooser, the library's
    // init preset loaded. The window against the snapshots made on the same library, then the MOD tab.
    int standalone (const char* app, const juce::File& snapshots, const juce::File& out, const juce::File& library)
    {
        const auto reference = loadReference (snapshots.getChildFile ("white-fx.png"));
        const auto modPage = loadReference (snapshots.getChildFile ("white-mod.png"));
        const auto midiBrowser = loadReference (snapshots.getChildFile ("white-browser-midi.png"));
        if (! reference.isValid() || ! modPage.isValid() || ! midiBrowser.isValid() || ! out.createDirectory())
            return 1;

        Session session;
        if (! session.makeHome())
            return 1;
        if (library != juce::File() && ! library.copyDirectoryTo (session.settingsFolder().getChildFile ("data")))
            return fail ("cannot copy the library " + library.getFullPathName());
        if (! session.start (app) || ! session.findMainWindow())
            return 1;

        Match match;
        bool good = session.shows (reference, out.getChildFile ("standalone-fx.png"), match);
        // The window is the editor plus an even frame and a title bar: nothing else shares it.
        const auto& g = session.geometry;
        if (g.width - editorWidth != 2 * match.dx || g.height - editorHeight - match.dy != match.dx)
            good = ! fail ("the content area is not 907 x 568");

        // The browser button (836, 10) opens the MIDI files; the first row is dragged out of the
        // window as a file, and the browser's "X" (882, 10 in the browser at 0, 57) closes it.
        if (good)
        {
            session.x.drag (session.window, match.dx + 836 + 30, match.dy + 10 + 8, 0, 0, [] { sleepMs (20); });
            XDisplay::Capture shot;
            const auto shown = captureUntilShown (session.x, session.window, midiBrowser, out.getChildFile ("standalone-browser.png"), shot);
            std::printf ("after the browser button's click: %.2f %% of the pixels as in the headless snapshot\n", 100.0 * shown.fraction);
            if (shown.fraction < 0.95)
                good = ! fail ("the browser button did not show the MIDI files");
        }
        if (good)
        {
            if (! session.x.drag (session.window, match.dx + 194 + 40, match.dy + 57 + 28 + 10, -180, 400, [] { sleepMs (20); }))
                good = ! fail ("cannot drag the MIDI file's row");
            sleepMs (500);
            if (hasEnded (session.pid, session.status))
            {
                session.ended = true;
                good = ! fail ("the Standalone ended during the file drag");
            }
            else
            {
                std::printf ("dragged the first MIDI file out of the window\n");
                session.x.drag (session.window, match.dx + 882 + 8, match.dy + 57 + 10 + 8, 0, 0, [] { sleepMs (20); });
            }
        }

        // The reverb panel dragged by its grip with the real mouse, three places to the right: the
        // delay, chorus and phaser move one place left each.
        if (good)
        {
            session.x.drag (session.window, match.dx + 1 + 115, match.dy + 317 + 10, 384, 0, [] { sleepMs (30); });
            double moved = 0.0;
            for (int waited = 0; waited < 10000 && moved < 0.95; waited += 200)
            {
                sleepMs (200);
                const auto shot = session.x.capture (session.window);
                if (shot.width > 0)
                    moved = rackPanelsMatch (shot, reference, match, { { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 0 } });
            }
            std::printf ("after the reverb's drag: %.2f %% of the moved panels' pixels in their new places\n", 100.0 * moved);
            if (moved < 0.95)
                good = ! fail ("the reverb's drag did not move the panels");
        }

        // A click on the MOD tab (main tab 1 at 129, 296) shows the modulation page.
        if (good)
        {
            session.x.drag (session.window, match.dx + 129 + 60, match.dy + 296 + 10, 0, 0, [] { sleepMs (20); });
            XDisplay::Capture shot;
            const auto mod = captureUntilShown (session.x, session.window, modPage, out.getChildFile ("standalone-mod.png"), shot);
            std::printf ("after the MOD tab's click: %.2f %% of the pixels as in the headless snapshot\n", 100.0 * mod.fraction);
            if (mod.fraction < 0.95 || mod.dx != match.dx || mod.dy != match.dy)
                good = ! fail ("the MOD tab's click did not show the modulation page");
        }
        return session.closeAndFinish (good);
    }

    // A fresh HOME without a data directory: the chooser asks for one and is answered, as a person
    // does, with a copy of the library; data.kt then names it and the wait overlay goes.
    int standaloneChoosing (const char* app, const juce::File& snapshots, const juce::File& out, const juce::File& library)
    {
        const auto reference = loadReference (snapshots.getChildFile ("white-fx.png"));
        if (! reference.isValid() || ! out.createDirectory())
            return 1;

        Session session;
        if (! session.makeHome())
            return 1;
        const auto chosen = session.home.getChildFile ("My Library");
        if (! library.copyDirectoryTo (chosen))
            return fail ("cannot copy the library " + library.getFullPathName());
        if (! session.start (app) || ! session.findMainWindow())
            return 1;

        XDisplay::Geometry g;
        const auto chooser = session.findWindow (300, 300, session.window, g);
        if (chooser == 0)
            return fail ("no folder chooser appeared");
        const auto title = session.x.name (chooser);
        std::printf ("chooser 0x%lx \"%s\" size %d x %d\n", chooser, title.c_str(), g.width, g.height);
        bool good = title == "Please Select Orvantine Data Directory." || fail ("the chooser's title is wrong") == 0;
        sleepMs (500);
        XDisplay::Capture shot = session.x.capture (chooser);
        if (shot.width > 0)
            writePng (shot, out.getChildFile ("standalone-chooser.png"));

        // Into the file name box at the bottom of the chooser: the folder's path and Return to go
        // there; then "Open" at the bottom right chooses the folder shown.
        auto pump = [] { sleepMs (10); };
        session.x.drag (chooser, 160, g.height - 64, 0, 0, pump);
        sleepMs (500);
        session.x.typeText (chosen.getFullPathName().toStdString(), pump);
        session.x.pressKey ("Return", pump);
        sleepMs (500);
        shot = session.x.capture (chooser);
        if (shot.width > 0)
            writePng (shot, out.getChildFile ("standalone-chooser-there.png"));
        session.x.drag (chooser, g.width - 56, g.height - 24, 0, 0, pump);

        const auto setting = session.settingsFolder().getChildFile ("data.kt");
        const auto expected = "DATA_DIR=" + chosen.getFullPathName();
        int waited = 0;
        for (; waited < 60000 && setting.loadFileAsString() != expected; waited += 100)
            sleepMs (100);
        if (setting.loadFileAsString() != expected)
            good = ! fail ("data.kt does not name the chosen folder: \"" + setting.loadFileAsString() + "\"");
        else
            std::printf ("data.kt names the chosen folder\n");

        // The chooser closes after it has handed the folder over, on the Standalone's next turns.
        for (waited = 0; waited < 60000 && session.x.geometry (chooser).viewable; waited += 100)
            sleepMs (100);
        if (session.x.geometry (chooser).viewable)
            good = ! fail ("the chooser is still open 60 s after its choice");

        // The wait overlay goes once the setup is done: the editor looks as in the snapshot again.
        Match match;
        good = session.shows (reference, out.getChildFile ("standalone-chosen.png"), match) && good;
        return session.closeAndFinish (good);
    }
}

namespace
{
    // The process's windows: the editor's (907 x 568 or more) and any other one, such as a menu.
    // Waits up to 10 s for the editor's window, and for another one when asked.
    bool windowsOf (XDisplay::Connection& x, int pid, XDisplay::WindowId& main, XDisplay::Geometry& mainGeometry,
                    XDisplay::WindowId& other, XDisplay::Geometry& otherGeometry, bool wantOther)
    {
        main = other = 0;
        for (int waited = 0; waited < 10000; waited += 50)
        {
            for (auto w : x.topLevelWindowsOf (pid))
            {
                const auto g = x.geometry (w);
                if (! g.viewable)
                    continue;
                if (g.width >= editorWidth && g.height >= editorHeight)
                    main = w, mainGeometry = g;
                else
                    other = w, otherGeometry = g;
            }
            if (main != 0 && (other != 0 || ! wantOther))
                break;
            sleepMs (50);
        }
        return main != 0;
    }

    int clickEditor (int pid, int px, int py, int dx, int dy)
    {
        XDisplay::Connection x;
        XDisplay::WindowId main = 0, other = 0;
        XDisplay::Geometry g, og;
        if (! x.isOpen() || ! windowsOf (x, pid, main, g, other, og, false))
            return fail ("no editor window of process " + juce::String (pid));
        // The editor sits in an even frame under a title bar.
        const int frame = (g.width - editorWidth) / 2, title = g.height - editorHeight - frame;
        return x.drag (main, frame + px, title + py, dx, dy, [] { sleepMs (20); }) ? 0 : fail ("cannot click");
    }

    int clickMenuRow (int pid, int row, int rows)
    {
        XDisplay::Connection x;
        XDisplay::WindowId main = 0, menu = 0;
        XDisplay::Geometry g, mg;
        if (! x.isOpen() || ! windowsOf (x, pid, main, g, menu, mg, true) || menu == 0 || rows <= 0)
            return fail ("no menu window of process " + juce::String (pid));
        return x.drag (menu, mg.width / 2, mg.height * (2 * row + 1) / (2 * rows), 0, 0, [] { sleepMs (20); }) ? 0 : fail ("cannot click");
    }
}

int main (int argc, char** argv)
{
    const juce::String command (argc > 1 ? argv[1] : "");
    if (command == "atoms" && argc == 2)
    {
        XDisplay::Connection x;
        if (! x.isOpen())
            return fail ("no X display");
        x.internWindowManagerAtoms();
        return 0;
    }
    if (command == "wait-window-manager" && argc == 2)
    {
        XDisplay::Connection x;
        for (int waited = 0; x.isOpen() && waited < 30000; waited += 50)
        {
            if (x.hasWindowManager())
                return 0;
            usleep (50 * 1000);
        }
        return fail ("no window manager on the display");
    }
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    if (command == "standalone" && (argc == 5 || argc == 6))
        return standalone (argv[2], cwd.getChildFile (argv[3]), cwd.getChildFile (argv[4]),
                           argc == 6 ? cwd.getChildFile (argv[5]) : juce::File());
    if (command == "standalone-choose" && argc == 6)
        return standaloneChoosing (argv[2], cwd.getChildFile (argv[3]), cwd.getChildFile (argv[4]), cwd.getChildFile (argv[5]));
    if (command == "click" && (argc == 5 || argc == 7))
        return clickEditor (atoi (argv[2]), atoi (argv[3]), atoi (argv[4]), argc == 7 ? atoi (argv[5]) : 0, argc == 7 ? atoi (argv[6]) : 0);
    if (command == "menu" && argc == 5)
        return clickMenuRow (atoi (argv[2]), atoi (argv[3]), atoi (argv[4]));
    std::fprintf (stderr, "usage: orvantine-window-probe atoms | wait-window-manager | standalone APP SNAPSHOTS OUT [LIBRARY]\n"
                          "       | standalone-choose APP SNAPSHOTS OUT LIBRARY | click PID X Y [DX DY] | menu PID ROW ROWS\n");
    return 2;
}

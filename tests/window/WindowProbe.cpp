// orvantine-window-probe: the window smoke test's X side, run under xvfb-run.
//   orvantine-window-probe atoms
//       creates the window-manager atoms a bare X server lacks (run first; the server keeps them
//       with -noreset).
//   orvantine-window-probe standalone APP SNAPSHOTS OUT
//       starts the Standalone with a fresh HOME, finds its top-level window, checks that the editor
//       inside is 907 x 568 and drawn (it matches the headless snapshot SNAPSHOTS/white-fx.png and
//       shows many colours), clicks the MOD tab and expects SNAPSHOTS/white-mod.png, writes the
//       window's pictures to OUT/standalone-fx.png and -mod.png, closes the window as a window
//       manager does and expects the program to end by itself with status 0.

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

    // Captures the window until the reference shows in it (or 20 s pass); the picture goes to the file.
    Match captureUntilShown (XDisplay::Connection& x, XDisplay::WindowId window, const juce::Image& reference,
                             const juce::File& shotFile, XDisplay::Capture& shot)
    {
        Match match;
        for (int waited = 0; waited < 20000; waited += 200)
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

    int standalone (const char* app, const juce::File& snapshots, const juce::File& out)
    {
        const auto reference = loadReference (snapshots.getChildFile ("white-fx.png"));
        const auto modPage = loadReference (snapshots.getChildFile ("white-mod.png"));
        if (! reference.isValid() || ! modPage.isValid() || ! out.createDirectory())
            return 1;

        XDisplay::Connection x;
        if (! x.isOpen())
            return fail ("no X display");

        char pattern[] = "/tmp/orvantine-window-home-XXXXXX";
        const char* home = mkdtemp (pattern);
        if (home == nullptr)
            return fail ("no temporary folder");
        const juce::File homeDir (home);

        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid == 0)
        {
            // The program ends with its test, whatever happens to the test.
            prctl (PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit (127);
            setenv ("HOME", home, 1);
            execl (app, app, (char*) nullptr);
            _exit (127);
        }
        if (pid < 0)
            return fail ("cannot start " + juce::String (app));

        int status = 0;
        bool ended = false;
        auto finish = [&] (int result) {
            if (! ended)
            {
                kill (pid, SIGKILL);
                waitpid (pid, &status, 0);
            }
            homeDir.deleteRecursively();
            return result;
        };

        // The top-level window, mapped.
        XDisplay::WindowId window = 0;
        XDisplay::Geometry g;
        for (int waited = 0; window == 0 && waited < 30000; waited += 50)
        {
            if (hasEnded (pid, status))
            {
                ended = true;
                return finish (fail ("the Standalone ended before it showed a window"));
            }
            for (auto w : x.topLevelWindowsOf ((int) pid))
            {
                const auto wg = x.geometry (w);
                if (wg.viewable && wg.width >= editorWidth && wg.height >= editorHeight)
                {
                    window = w;
                    g = wg;
                }
            }
            if (window == 0)
                sleepMs (50);
        }
        if (window == 0)
            return finish (fail ("no window of 907 x 568 or more appeared within 30 s"));
        std::printf ("window 0x%lx at %d,%d size %d x %d\n", window, g.x, g.y, g.width, g.height);

        // Its picture, once the editor has been drawn.
        XDisplay::Capture shot;
        const auto match = captureUntilShown (x, window, reference, out.getChildFile ("standalone-fx.png"), shot);
        if (shot.width == 0)
            return finish (1);

        const int colours = shot.distinctColours (match.dx, match.dy, editorWidth, editorHeight);
        std::printf ("editor at %d,%d inside the window; %.2f %% of its pixels as in the headless snapshot; %d colours\n",
                     match.dx, match.dy, 100.0 * match.fraction, colours);

        bool good = true;
        if (match.fraction < 0.95)
            good = ! fail ("the window does not show the editor's picture");
        // The window is the editor plus an even frame and a title bar: nothing else shares it.
        if (g.width - editorWidth != 2 * match.dx || g.height - editorHeight - match.dy != match.dx)
            good = ! fail ("the content area is not 907 x 568");
        if (colours < 64)
            good = ! fail ("the editor shows only " + juce::String (colours) + " colours");

        // A click on the MOD tab (main tab 1 at 129, 296) shows the modulation page.
        if (good)
        {
            x.drag (window, match.dx + 129 + 60, match.dy + 296 + 10, 0, 0, [] { sleepMs (20); });
            const auto mod = captureUntilShown (x, window, modPage, out.getChildFile ("standalone-mod.png"), shot);
            std::printf ("after the MOD tab's click: %.2f %% of the pixels as in the headless snapshot\n", 100.0 * mod.fraction);
            if (mod.fraction < 0.95 || mod.dx != match.dx || mod.dy != match.dy)
                good = ! fail ("the MOD tab's click did not show the modulation page");
        }

        if (! x.requestClose (window))
            return finish (fail ("cannot send the close request"));
        for (int waited = 0; waited < 20000 && ! ended; waited += 50)
        {
            if (hasEnded (pid, status))
                ended = true;
            else
                sleepMs (50);
        }
        if (! ended)
            return finish (fail ("the Standalone did not end within 20 s of the close request"));
        if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
            return finish (fail ("the Standalone ended with status " + juce::String (status)));
        std::printf ("closed cleanly\n");
        return finish (good ? 0 : 1);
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
    if (command == "standalone" && argc == 5)
    {
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        return standalone (argv[2], cwd.getChildFile (argv[3]), cwd.getChildFile (argv[4]));
    }
    std::fprintf (stderr, "usage: orvantine-window-probe atoms | standalone APP SNAPSHOTS OUT\n");
    return 2;
}

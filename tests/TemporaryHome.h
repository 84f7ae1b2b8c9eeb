#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// A test process runs in a home of its own: HOME names a new folder in TMPDIR (else /tmp), and no
// XDG setting leads back to the user's folders. When no folder can be made the process ends at once,
// before any test could reach the real user's library.
inline std::string useTemporaryHome (const char* name)
{
    const char* temp = std::getenv ("TMPDIR");
    std::string folder = std::string (temp != nullptr && *temp != 0 ? temp : "/tmp") + "/" + name + "-XXXXXX";
    if (mkdtemp (folder.data()) == nullptr)
    {
        std::fprintf (stderr, "cannot make a temporary home (%s): %s\n", folder.c_str(), std::strerror (errno));
        std::exit (2);
    }
    setenv ("HOME", folder.c_str(), 1);
    unsetenv ("XDG_CONFIG_HOME");
    unsetenv ("XDG_DOCUMENTS_DIR");
    return folder;
}

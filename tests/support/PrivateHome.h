#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testing_support
{
/** Points HOME at a fresh temporary folder for the life of the test program, so whatever the
        code under test keeps in the user's settings (the editor's zoom) never reads or writes
        the real user's files. Create it before JUCE starts: the framework reads HOME lazily. */
class PrivateHome final
{
public:
    PrivateHome()
    {
#if defined(_WIN32)
        // The framework keeps Windows settings in the profile, not under HOME: the tests run in
        // a private Wine prefix instead (scripts/windows/wine-run.sh).
#else
        std::string pattern = (std::filesystem::temp_directory_path() / "glowstage-home-XXXXXX").string();

        if (::mkdtemp (pattern.data()) != nullptr)
        {
            folder = pattern;
            ::setenv ("HOME", folder.c_str(), 1);
        }
#endif
    }

    ~PrivateHome()
    {
        if (! folder.empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all (folder, ignored);
        }
    }

    PrivateHome (const PrivateHome&) = delete;
    PrivateHome& operator= (const PrivateHome&) = delete;

    const std::string& path() const { return folder; }

private:
    std::string folder;
};
} // namespace testing_support

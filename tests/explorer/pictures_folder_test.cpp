/*
 * Checks where saved pictures go, from two sides. One test hands user-dirs text and a fixed home
 * straight to the parser; the other goes through the environment and a real file in the test's
 * temporary folder, each step building on the state the last one left.
 */
#include "explorer/pictures_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

TEST(PicturesFolder, ReadFromUserDirs) {
    struct Case {
        const char* text;
        const char* folder;
    };
    const Case cases[] = {
        {"XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", "/home/ann/Pictures"},
        {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "  XDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_MUSIC_DIR=\"$HOME/Musik\"",
         "/home/ann/Bilder"},
        {"XDG_PICTURES_DIR=\"/srv/photos\"\n", "/srv/photos"},
        {"XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\"\"\n", "/home/ann/My \"Pics\""},
        // A later line wins, as when the file is sourced.
        {"XDG_PICTURES_DIR=\"$HOME/A\"\nXDG_PICTURES_DIR=\"$HOME/B\"\n", "/home/ann/B"},
        // The home folder itself turns the folder off.
        {"XDG_PICTURES_DIR=\"$HOME/\"\n", ""},
        {"XDG_PICTURES_DIR=\"$HOME\"\n", ""},
        // Neither $HOME nor absolute, unquoted, unclosed, commented out, or absent.
        {"XDG_PICTURES_DIR=\"Pictures\"\n", ""},
        {"XDG_PICTURES_DIR=$HOME/Pictures\n", ""},
        {"XDG_PICTURES_DIR=\"$HOME/Pictures\n", ""},
        {"#XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", ""},
        {"XDG_PICTURES_DIRS=\"$HOME/Pictures\"\n", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        // The text is added to the message because the loop is one test: without it a failure
        // would not tell which case broke.
        EXPECT_EQ(explorer::pictures_folder_in_user_dirs(c.text, "/home/ann"), c.folder) << c.text;
    }
}

TEST(PicturesFolder, EnvironmentFirstThenUserDirsThenCurrentFolder) {
    const std::string config = testing::TempDir() + "pictures_folder_config";
    std::system(("mkdir -p " + config).c_str());
    setenv("HOME", "/home/ann", 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // The slash at the end must not be doubled when "organisms" is joined on.
    setenv("XDG_PICTURES_DIR", "/data/shots/", 1);
    EXPECT_EQ(explorer::saved_pictures_folder(), "/data/shots/organisms");
    unsetenv("XDG_PICTURES_DIR");
    // An earlier run that stopped halfway may have left the file, and the next line needs neither
    // source to give a folder.
    std::remove((config + "/user-dirs.dirs").c_str());
    EXPECT_EQ(explorer::saved_pictures_folder(), "");
    std::FILE* file = std::fopen((config + "/user-dirs.dirs").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", file);
    std::fclose(file);
    EXPECT_EQ(explorer::saved_pictures_folder(), "/home/ann/Pictures/organisms");
    // Set but empty counts as not set, so the file still decides.
    setenv("XDG_PICTURES_DIR", "", 1);
    EXPECT_EQ(explorer::saved_pictures_folder(), "/home/ann/Pictures/organisms");
    std::remove((config + "/user-dirs.dirs").c_str());
}

} // namespace

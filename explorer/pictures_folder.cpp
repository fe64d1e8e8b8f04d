/*
 * Works out the folder that pictures are saved in from environment variables and, failing those,
 * from the text of user-dirs.dirs. The lookup reads the variables and the file, while the parser
 * gets its text and home folder as arguments and touches neither. An empty string stands for "no
 * folder" all the way through, from an unset variable to the returned result.
 */
#include "explorer/pictures_folder.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace explorer {

namespace {

// An unset variable and one set to nothing come out alike, so callers test only for empty.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// Trailing slashes don't count, so "/home/u/" equals "/home/u"; a lone "/" is kept.
bool is_home(std::string_view folder, std::string_view home) {
    while (folder.size() > 1 && folder.back() == '/') {
        folder.remove_suffix(1);
    }
    while (home.size() > 1 && home.back() == '/') {
        home.remove_suffix(1);
    }
    return folder == home;
}

} // namespace

std::string pictures_folder_in_user_dirs(std::string_view text, std::string_view home) {
    constexpr std::string_view key = "XDG_PICTURES_DIR=";
    std::string found;
    // The file is shell assignments; a later line wins, as it would when sourced.
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        if (line.substr(0, key.size()) != key) {
            continue;
        }
        line.remove_prefix(key.size());
        if (line.size() < 2 || line.front() != '"') {
            continue;
        }
        std::string value;
        bool closed = false;
        for (std::size_t i = 1; i < line.size(); ++i) {
            // A backslash takes the next character literally, so \" does not close the value.
            if (line[i] == '\\' && i + 1 < line.size()) {
                value += line[++i];
            } else if (line[i] == '"') {
                closed = true;
                break;
            } else {
                value += line[i];
            }
        }
        // Only "$HOME/..." and absolute folders are allowed there.
        if (!closed) {
            continue;
        }
        if (value == "$HOME" || value.rfind("$HOME/", 0) == 0) {
            // Dropping the 5 characters of "$HOME" turns "$HOME/Pictures" into "/home/u/Pictures"
            // when home is "/home/u".
            value = std::string(home) + value.substr(5);
        } else if (value.empty() || value.front() != '/') {
            continue;
        }
        found = value;
    }
    // Tested after the loop, so a last line naming home overrides an earlier real folder.
    return is_home(found, home) ? std::string() : found;
}

std::string saved_pictures_folder() {
    const std::string home = environment("HOME");
    std::string pictures = environment("XDG_PICTURES_DIR");
    if (pictures.empty()) {
        std::string config = environment("XDG_CONFIG_HOME");
        if (config.empty() && !home.empty()) {
            config = home + "/.config";
        }
        if (!config.empty()) {
            // A file that can't be opened leaves the text empty, and the parser then finds no
            // folder.
            std::ifstream file(config + "/user-dirs.dirs");
            std::stringstream text;
            text << file.rdbuf();
            pictures = pictures_folder_in_user_dirs(text.str(), home);
        }
    }
    if (pictures.empty()) {
        return {};
    }
    while (pictures.size() > 1 && pictures.back() == '/') {
        pictures.pop_back();
    }
    return pictures + (pictures == "/" ? "" : "/") + "organisms";
}

} // namespace explorer

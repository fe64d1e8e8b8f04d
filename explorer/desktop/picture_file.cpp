#include "explorer/desktop/picture_file.h"

#include "platform/png_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace explorer {

namespace {

// The folder in full: the current one's name, or `folder` made absolute.
std::string full_folder(const std::string& folder) {
    if (!folder.empty() && folder.front() == '/') {
        return folder;
    }
    char current[4096];
    if (getcwd(current, sizeof current) == nullptr) {
        return folder.empty() ? std::string(".") : folder;
    }
    return folder.empty() ? std::string(current) : std::string(current) + "/" + folder;
}

// Makes the folder and those above it that are missing, as `mkdir -p` does; 0, or the errno.
int make_folder(const std::string& folder) {
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            return errno;
        }
        if (slash == std::string::npos) {
            return 0;
        }
    }
}

} // namespace

SavedPicture save_picture_file(const platform::Screen& screen, const std::string& folder,
                               const std::string& stem) {
    const std::string place = full_folder(folder);
    if (!folder.empty()) {
        if (const int error = make_folder(place); error != 0) {
            return {{}, "cannot make the folder " + place + ": " + std::strerror(error)};
        }
    }
    const std::string prefix = place == "/" ? place : place + "/";
    std::string temporary = prefix + "." + stem + ".png.XXXXXX";
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) {
        return {{}, "cannot write in " + place + ": " + std::strerror(errno)};
    }
    // mkstemp makes the file private; a picture gets the mode any new file of the user's gets.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(descriptor, 0666 & ~mask);
    // The first failure's reason is the one to give: a full disk, most often.
    int failure = 0;
    const auto check = [&](bool done) {
        if (!done && failure == 0) {
            failure = errno != 0 ? errno : EIO;
        }
    };
    errno = 0;
    std::FILE* file = fdopen(descriptor, "wb");
    check(file != nullptr);
    if (file != nullptr) {
        check(platform::write_png(screen, file));
        check(std::fflush(file) == 0);
        check(fsync(descriptor) == 0);
        check(std::fclose(file) == 0);
    } else {
        close(descriptor);
    }
    if (failure != 0) {
        unlink(temporary.c_str());
        return {{}, "cannot write " + prefix + stem + ".png: " + std::strerror(failure)};
    }
    // A hard link fails rather than replace a file that is already there.
    for (int copy = 1; copy < 1000; ++copy) {
        const std::string name =
            prefix + stem + (copy == 1 ? std::string() : "-" + std::to_string(copy)) + ".png";
        if (link(temporary.c_str(), name.c_str()) == 0) {
            unlink(temporary.c_str());
            return {name, {}};
        }
        if (errno != EEXIST) {
            const std::string reason = std::strerror(errno);
            unlink(temporary.c_str());
            return {{}, "cannot write " + name + ": " + reason};
        }
    }
    unlink(temporary.c_str());
    return {{}, "too many pictures named " + prefix + stem};
}

} // namespace explorer

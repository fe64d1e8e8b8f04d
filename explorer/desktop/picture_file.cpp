#include "explorer/desktop/picture_file.h"

#include "platform/png_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace explorer {

SavedPicture save_picture_file(const platform::Screen& screen, const std::string& stem) {
    std::string temporary = "." + stem + ".png.XXXXXX";
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) {
        const std::string reason = std::strerror(errno);
        char folder[4096];
        const bool named = getcwd(folder, sizeof folder) != nullptr;
        return {{},
                "cannot write in " + (named ? std::string(folder) : "this folder") + ": " + reason};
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
        return {{}, "cannot write " + stem + ".png: " + std::strerror(failure)};
    }
    // A hard link fails rather than replace a file that is already there.
    for (int copy = 1; copy < 1000; ++copy) {
        const std::string name =
            stem + (copy == 1 ? std::string() : "-" + std::to_string(copy)) + ".png";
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
    return {{}, "too many pictures named " + stem};
}

} // namespace explorer

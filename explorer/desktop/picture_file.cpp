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
        return {{}, "cannot write in this directory: " + std::string(std::strerror(errno))};
    }
    // mkstemp makes the file private; a picture gets the mode any new file of the user's gets.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(descriptor, 0666 & ~mask);
    std::FILE* file = fdopen(descriptor, "wb");
    bool written = file != nullptr && platform::write_png(screen, file);
    written = file != nullptr && std::fflush(file) == 0 && fsync(descriptor) == 0 && written;
    if (file != nullptr ? std::fclose(file) != 0 : close(descriptor) != 0) {
        written = false;
    }
    if (!written) {
        unlink(temporary.c_str());
        return {{}, "cannot write " + stem + ".png"};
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

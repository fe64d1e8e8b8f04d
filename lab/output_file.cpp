#include "output_file.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace lab {

std::string temporary_path_for(const std::string& path) {
    return path + ".tmp-" + std::to_string(static_cast<long>(::getpid()));
}

OutputFile::~OutputFile() { discard(); }

std::string OutputFile::open(const std::string& path) {
    discard();
    path_ = path;
    temporary_ = temporary_path_for(path);
    stream_ = std::fopen(temporary_.c_str(), "wb");
    if (stream_ == nullptr) {
        return "cannot write " + path + ": " + std::strerror(errno);
    }
    static constexpr std::size_t buffer_size = 1 << 16;
    std::setvbuf(stream_, nullptr, _IOFBF, buffer_size);
    return {};
}

std::string OutputFile::commit() {
    if (stream_ == nullptr) {
        return {};
    }
    const bool written = std::ferror(stream_) == 0;
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (!written || !closed) {
        std::remove(temporary_.c_str());
        return "cannot write " + path_;
    }
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        std::remove(temporary_.c_str());
        return "cannot write " + path_ + ": " + reason;
    }
    committed_ = true;
    return {};
}

void OutputFile::withdraw() {
    if (committed_) {
        std::remove(path_.c_str());
        committed_ = false;
    }
}

void OutputFile::discard() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
        std::remove(temporary_.c_str());
    }
}

} // namespace lab

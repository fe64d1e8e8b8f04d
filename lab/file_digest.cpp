#include "lab/file_digest.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace lab {

namespace {

struct ContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_MD_CTX, ContextDeleter>;

Context new_context() {
    Context context(EVP_MD_CTX_new());
    if (context != nullptr && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        context.reset();
    }
    return context;
}

// The digest so far, leaving `context` to go on.
std::string hex_of(const EVP_MD_CTX* context) {
    Context copy(EVP_MD_CTX_new());
    unsigned char bytes[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (copy == nullptr || EVP_MD_CTX_copy_ex(copy.get(), context) != 1 ||
        EVP_DigestFinal_ex(copy.get(), bytes, &length) != 1) {
        return {};
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int index = 0; index < length; ++index) {
        hex += digits[bytes[index] >> 4];
        hex += digits[bytes[index] & 15];
    }
    return hex;
}

} // namespace

struct DigestingStream::State {
    std::FILE* target = nullptr;
    Context context = new_context();
    std::int64_t size = 0;
};

namespace {

ssize_t digesting_write(void* cookie, const char* data, std::size_t size) {
    auto& state = *static_cast<DigestingStream::State*>(cookie);
    const std::size_t written = std::fwrite(data, 1, size, state.target);
    if (state.context != nullptr) {
        EVP_DigestUpdate(state.context.get(), data, written);
    }
    state.size += static_cast<std::int64_t>(written);
    if (written < size) {
        errno = EIO; // the target keeps its own reason, which the output set reports
        return -1;
    }
    return static_cast<ssize_t>(written);
}

} // namespace

DigestingStream::DigestingStream(std::FILE* target) : state_(std::make_unique<State>()) {
    state_->target = target;
    if (target == nullptr || state_->context == nullptr) {
        return;
    }
    stream_ = ::fopencookie(state_.get(), "w",
                            cookie_io_functions_t{nullptr, digesting_write, nullptr, nullptr});
    if (stream_ != nullptr) {
        std::setvbuf(stream_, nullptr, _IONBF, 0);
    }
}

DigestingStream::~DigestingStream() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
    }
}

FileDigest DigestingStream::digest() const {
    return {state_->size, state_->context != nullptr ? hex_of(state_->context.get()) : ""};
}

bool read_text_file(const std::string& path, std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    text.clear();
    char buffer[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, got);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return !failed;
}

FileDigest digest_of_text(const std::string& text) {
    const Context context = new_context();
    if (context == nullptr) {
        return {};
    }
    EVP_DigestUpdate(context.get(), text.data(), text.size());
    return {static_cast<std::int64_t>(text.size()), hex_of(context.get())};
}

bool digest_of_file(const std::string& path, FileDigest& digest, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    const Context context = new_context();
    std::vector<char> buffer(1 << 20);
    std::int64_t size = 0;
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
        if (context != nullptr) {
            EVP_DigestUpdate(context.get(), buffer.data(), got);
        }
        size += static_cast<std::int64_t>(got);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed || context == nullptr) {
        error = failed ? std::strerror(EIO) : "no SHA-256 in this OpenSSL";
        return false;
    }
    digest = {size, hex_of(context.get())};
    return true;
}

} // namespace lab

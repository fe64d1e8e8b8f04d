/*
 * Computes byte counts and SHA-256 digests with Nettle for a string, for a file read in 64 KiB
 * pieces, and for data on its way to another stream. For the last, fopencookie routes each write
 * on the DigestingStream to digesting_write, which passes it to the target and updates the shared
 * State. That State is the stream's cookie, so it has to outlive the stream.
 */
#include "lab/file_digest.h"

#include <nettle/sha2.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace lab {

namespace {

// The digest so far, leaving `context` to go on.
std::string hex_of(const sha256_ctx& context) {
    // sha256_digest also resets the context it finishes, so a copy is finished and the running
    // digest can take more data.
    sha256_ctx copy = context;
    std::uint8_t bytes[SHA256_DIGEST_SIZE];
    sha256_digest(&copy, sizeof bytes, bytes);
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (const std::uint8_t byte : bytes) {
        // High half first: 0xa7 gives 10 and 7, hence "a7".
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

sha256_ctx new_context() {
    sha256_ctx context;
    sha256_init(&context);
    return context;
}

} // namespace

struct DigestingStream::State {
    std::FILE* target = nullptr;
    sha256_ctx context = new_context();
    std::int64_t size = 0;
};

namespace {

ssize_t digesting_write(void* cookie, const char* data, std::size_t size) {
    auto& state = *static_cast<DigestingStream::State*>(cookie);
    const std::size_t written = std::fwrite(data, 1, size, state.target);
    // Only what the target accepted counts: if it takes 100 of 4096 bytes, digest and size advance
    // by 100.
    sha256_update(&state.context, written, reinterpret_cast<const std::uint8_t*>(data));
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
    // With no target the stream stays null, and digest() gives size 0 and the digest of empty
    // input.
    if (target == nullptr) {
        return;
    }
    stream_ = ::fopencookie(state_.get(), "w",
                            cookie_io_functions_t{nullptr, digesting_write, nullptr, nullptr});
    if (stream_ != nullptr) {
        // digest() reads the State without flushing, so bytes held in a buffer here would be
        // missing from it.
        std::setvbuf(stream_, nullptr, _IONBF, 0);
    }
}

DigestingStream::~DigestingStream() {
    // No close hook was given, so this leaves the target open for its owner.
    if (stream_ != nullptr) {
        std::fclose(stream_);
    }
}

FileDigest DigestingStream::digest() const {
    return {state_->size, hex_of(state_->context)};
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
    // fread returns 0 both at the end and on an error; only ferror tells them apart, and it must
    // be asked before fclose.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return !failed;
}

FileDigest digest_of_text(const std::string& text) {
    sha256_ctx context = new_context();
    sha256_update(&context, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
    return {static_cast<std::int64_t>(text.size()), hex_of(context)};
}

bool digest_of_file(const std::string& path, FileDigest& digest, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    sha256_ctx context = new_context();
    std::vector<char> buffer(1 << 16);
    std::int64_t size = 0;
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
        sha256_update(&context, got, reinterpret_cast<const std::uint8_t*>(buffer.data()));
        size += static_cast<std::int64_t>(got);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        error = std::strerror(EIO);
        return false;
    }
    // Set only on success, so a failed read leaves the caller's digest as it was.
    digest = {size, hex_of(context)};
    return true;
}

} // namespace lab

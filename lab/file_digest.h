#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace lab {

// What a study's manifest says of one file: its length and its SHA-256 in lowercase hex.
struct FileDigest {
    std::int64_t size = 0;
    std::string sha256;
    bool operator==(const FileDigest&) const = default;
};

// The whole contents of a file; false when it cannot be read.
bool read_text_file(const std::string& path, std::string& text);

// The digest of `text`.
FileDigest digest_of_text(const std::string& text);

// The digest of the file at `path`; false when it cannot be read, with the reason in `error`.
bool digest_of_file(const std::string& path, FileDigest& digest, std::string& error);

// A stream that writes through to another and digests what passes, so that a file's manifest
// entry needs no second reading of what may be gigabytes. Unbuffered: whatever is written is in
// the target at once, and closing it writes nothing.
class DigestingStream {
  public:
    explicit DigestingStream(std::FILE* target);
    ~DigestingStream();
    DigestingStream(const DigestingStream&) = delete;
    DigestingStream& operator=(const DigestingStream&) = delete;

    // Null when the stream could not be made.
    std::FILE* stream() const { return stream_; }
    // The digest of everything written so far.
    FileDigest digest() const;

    struct State;

  private:
    std::unique_ptr<State> state_;
    std::FILE* stream_ = nullptr;
};

} // namespace lab

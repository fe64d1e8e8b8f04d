#pragma once

#include "platform/screen.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace platform {

// An animated GIF of the screen in the default palette's 16 colours, played once. Each frame
// after the first holds only the rectangle that changed since the one before, drawn over it.
class GifWriter {
  public:
    GifWriter();
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // Starts the file, with `comment` as its comment block unless empty. False when encoding or
    // writing failed.
    bool open(std::FILE* file, const std::string& comment = {});
    // The screen as it shows from `milliseconds` on (never earlier than the last frame's time).
    // A frame is written once the next one's time gives its delay.
    bool show(const Screen& screen, std::uint64_t milliseconds);
    // Writes the last frame, shown for `last_milliseconds`, and ends the file.
    bool finish(std::uint32_t last_milliseconds);

    std::int64_t frames_written() const { return frames_written_; }

  private:
    bool write_pending(std::uint64_t milliseconds_shown);

    struct Encoder;
    std::unique_ptr<Encoder> encoder_;
    std::unique_ptr<Screen> written_; // what the file shows so far
    std::unique_ptr<Screen> pending_;
    std::uint64_t pending_since_ = 0;
    bool has_written_ = false;
    bool has_pending_ = false;
    std::int64_t frames_written_ = 0;
};

} // namespace platform

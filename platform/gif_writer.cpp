#include "platform/gif_writer.h"

#include "platform/changes.h"

#include <gif_lib.h>

#include <algorithm>
#include <vector>

namespace platform {

struct GifWriter::Encoder {
    GifFileType* gif = nullptr;
    std::FILE* file = nullptr;

    ~Encoder() {
        if (gif != nullptr) {
            int error = 0;
            EGifCloseFile(gif, &error);
        }
    }
};

namespace {

// The longest delay one frame can carry: two bytes of hundredths of a second.
constexpr std::uint64_t max_delay = 65535;

int write_to_file(GifFileType* gif, const GifByteType* bytes, int length) {
    auto* file = static_cast<std::FILE*>(gif->UserData);
    return static_cast<int>(std::fwrite(bytes, 1, static_cast<std::size_t>(length), file));
}

// A frame holds the smallest rectangle around every changed pixel; one pixel when none changed,
// as a frame must have one to carry its delay.
Rect changed_area(const Screen& before, const Screen& after) {
    const Rect bounds = find_changes(before, after, {screen_width, screen_height}).bounds;
    return bounds.empty() ? Rect{0, 0, 1, 1} : bounds;
}

} // namespace

GifWriter::GifWriter()
    : written_(std::make_unique<Screen>()), pending_(std::make_unique<Screen>()) {}

GifWriter::~GifWriter() = default;

bool GifWriter::open(std::FILE* file, const std::string& comment) {
    encoder_ = std::make_unique<Encoder>();
    encoder_->file = file;
    int error = 0;
    encoder_->gif = EGifOpen(file, write_to_file, &error);
    if (encoder_->gif == nullptr) {
        return false;
    }
    GifColorType colours[palette_size];
    for (int index = 0; index < palette_size; ++index) {
        colours[index] = {palette[index].red, palette[index].green, palette[index].blue};
    }
    ColorMapObject* map = GifMakeMapObject(palette_size, colours);
    if (map == nullptr) {
        return false;
    }
    EGifSetGifVersion(encoder_->gif, true);
    const bool done =
        EGifPutScreenDesc(encoder_->gif, screen_width, screen_height, 4, 0, map) == GIF_OK;
    GifFreeMapObject(map);
    return done && (comment.empty() || EGifPutComment(encoder_->gif, comment.c_str()) == GIF_OK);
}

namespace {

// The delay before the next frame, in hundredths of a second, as the format counts them.
bool put_delay(GifFileType* gif, int hundredths) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = hundredths;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    return EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) ==
           GIF_OK;
}

// A frame that changes nothing (its one pixel as it was), to carry more of a delay.
bool put_hold(GifFileType* gif, const Screen& shown, int hundredths) {
    GifPixelType pixel = shown.pixels[0];
    return put_delay(gif, hundredths) &&
           EGifPutImageDesc(gif, 0, 0, 1, 1, false, nullptr) == GIF_OK &&
           EGifPutLine(gif, &pixel, 1) == GIF_OK;
}

} // namespace

bool GifWriter::write_pending(std::uint64_t milliseconds_shown) {
    GifFileType* gif = encoder_->gif;
    // Every pause here is a multiple of 10 ms. One frame holds at most 655.35 s, so a longer
    // pause is shared out evenly over the frame and as many unchanged frames as it takes.
    const std::uint64_t hundredths = (milliseconds_shown + 5) / 10;
    const std::uint64_t parts =
        std::max<std::uint64_t>(1, (hundredths + max_delay - 1) / max_delay);
    const auto part_delay = [&](std::uint64_t part) {
        return static_cast<int>(hundredths / parts + (part < hundredths % parts ? 1 : 0));
    };
    if (!put_delay(gif, part_delay(0))) {
        return false;
    }
    const Rect area =
        has_written_ ? changed_area(*written_, *pending_) : Rect{0, 0, screen_width, screen_height};
    if (EGifPutImageDesc(gif, area.x, area.y, area.width, area.height, false, nullptr) != GIF_OK) {
        return false;
    }
    std::vector<GifPixelType> line(static_cast<std::size_t>(area.width));
    for (int y = area.y; y < area.bottom(); ++y) {
        const std::uint8_t* row =
            &pending_->pixels[static_cast<std::size_t>(y) * screen_width + area.x];
        std::copy(row, row + area.width, line.begin());
        if (EGifPutLine(gif, line.data(), area.width) != GIF_OK) {
            return false;
        }
    }
    std::swap(written_, pending_);
    for (std::uint64_t part = 1; part < parts; ++part) {
        if (!put_hold(gif, *written_, part_delay(part))) {
            return false;
        }
        ++frames_written_;
    }
    has_written_ = true;
    has_pending_ = false;
    ++frames_written_;
    return true;
}

bool GifWriter::show(const Screen& screen, std::uint64_t milliseconds) {
    if (encoder_ == nullptr || encoder_->gif == nullptr) {
        return false;
    }
    if (has_pending_ && !write_pending(milliseconds - pending_since_)) {
        return false;
    }
    *pending_ = screen;
    pending_since_ = milliseconds;
    has_pending_ = true;
    return true;
}

bool GifWriter::finish(std::uint32_t last_milliseconds) {
    if (encoder_ == nullptr || encoder_->gif == nullptr) {
        return false;
    }
    if (has_pending_ && !write_pending(last_milliseconds)) {
        return false;
    }
    int error = 0;
    const bool closed = EGifCloseFile(encoder_->gif, &error) == GIF_OK;
    encoder_->gif = nullptr;
    return closed && std::ferror(encoder_->file) == 0;
}

} // namespace platform

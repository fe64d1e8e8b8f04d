#include "platform/gif_writer.h"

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

int write_to_file(GifFileType* gif, const GifByteType* bytes, int length) {
    auto* file = static_cast<std::FILE*>(gif->UserData);
    return static_cast<int>(std::fwrite(bytes, 1, static_cast<std::size_t>(length), file));
}

struct Rectangle {
    int left = 0;
    int top = 0;
    int width = 1;
    int height = 1;
};

// The smallest rectangle that holds every changed pixel; a single pixel when none changed, as a
// frame must have one to carry its delay.
Rectangle changed_area(const Screen& before, const Screen& after) {
    int left = screen_width, right = -1, top = screen_height, bottom = -1;
    for (int y = 0; y < screen_height; ++y) {
        const std::uint8_t* a = &before.pixels[static_cast<std::size_t>(y) * screen_width];
        const std::uint8_t* b = &after.pixels[static_cast<std::size_t>(y) * screen_width];
        int first = 0;
        while (first < screen_width && a[first] == b[first]) {
            ++first;
        }
        if (first == screen_width) {
            continue;
        }
        int last = screen_width - 1;
        while (a[last] == b[last]) {
            --last;
        }
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    if (right < 0) {
        return {};
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

} // namespace

GifWriter::GifWriter()
    : written_(std::make_unique<Screen>()), pending_(std::make_unique<Screen>()) {}

GifWriter::~GifWriter() = default;

bool GifWriter::open(std::FILE* file) {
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
    return done;
}

bool GifWriter::write_pending(std::uint64_t milliseconds_shown) {
    GifFileType* gif = encoder_->gif;
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    // Hundredths of a second, as the format counts; every pause here is a multiple of 10 ms.
    control.DelayTime =
        static_cast<int>(std::min<std::uint64_t>((milliseconds_shown + 5) / 10, 65535));
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) !=
        GIF_OK) {
        return false;
    }
    const Rectangle area = has_written_ ? changed_area(*written_, *pending_)
                                        : Rectangle{0, 0, screen_width, screen_height};
    if (EGifPutImageDesc(gif, area.left, area.top, area.width, area.height, false, nullptr) !=
        GIF_OK) {
        return false;
    }
    std::vector<GifPixelType> line(static_cast<std::size_t>(area.width));
    for (int y = area.top; y < area.top + area.height; ++y) {
        const std::uint8_t* row =
            &pending_->pixels[static_cast<std::size_t>(y) * screen_width + area.left];
        std::copy(row, row + area.width, line.begin());
        if (EGifPutLine(gif, line.data(), area.width) != GIF_OK) {
            return false;
        }
    }
    std::swap(written_, pending_);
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

#include "platform/scaling.h"

#include <algorithm>
#include <cstring>

namespace platform {

Scaling picture_scaling(int output_width, int output_height) {
    if (output_width <= 0 || output_height <= 0) {
        return {{0, 0, 0, 0}, 1, false};
    }
    // Whichever side runs out first limits the picture; the other follows by 4:3, rounded down.
    const bool width_limits = static_cast<long long>(output_width) * screen_height <=
                              static_cast<long long>(output_height) * screen_width;
    const int limit = width_limits ? output_width : output_height;
    const int picture_side = width_limits ? screen_width : screen_height;
    const int whole = limit / picture_side;
    int width = 0;
    int height = 0;
    int factor = whole;
    bool smooth = false;
    if (whole >= 1 && 20 * whole * picture_side >= 17 * limit) {
        width = screen_width * whole;
        height = screen_height * whole;
    } else {
        if (width_limits) {
            width = output_width;
            height = static_cast<int>(static_cast<long long>(output_width) * screen_height /
                                      screen_width);
        } else {
            height = output_height;
            width = static_cast<int>(static_cast<long long>(output_height) * screen_width /
                                     screen_height);
        }
        factor = (limit + picture_side - 1) / picture_side;
        smooth = true;
    }
    return {
        {(output_width - width) / 2, (output_height - height) / 2, width, height}, factor, smooth};
}

Rect picture_destination(int output_width, int output_height) {
    return picture_scaling(output_width, output_height).destination;
}

namespace {

// The average of two pixels, `weight` / 256 of the way from `from` to `to`, byte by byte.
inline std::uint32_t blend(std::uint32_t from, std::uint32_t to, std::uint32_t weight) {
    const std::uint32_t keep = 256 - weight;
    const std::uint32_t even =
        (((from & 0x00FF00FFU) * keep + (to & 0x00FF00FFU) * weight) >> 8) & 0x00FF00FFU;
    const std::uint32_t odd =
        (((from >> 8) & 0x00FF00FFU) * keep + ((to >> 8) & 0x00FF00FFU) * weight) & 0xFF00FF00U;
    return even | odd;
}

} // namespace

PictureScaler::PictureScaler(int output_width, int output_height,
                             const std::uint32_t (&colours)[palette_size])
    : scaling_(picture_scaling(output_width, output_height)) {
    std::copy(std::begin(colours), std::end(colours), colours_);
    columns_ = taps(screen_width, scaling_.destination.width, scaling_.whole_factor);
    rows_ = taps(screen_height, scaling_.destination.height, scaling_.whole_factor);
    lines_.resize(2 * static_cast<std::size_t>(scaling_.destination.width));
}

// Each output pixel samples the enlarged picture at its centre, between the two nearest
// enlarged pixels. Where both come from one screen pixel it shows that pixel alone, so only
// output pixels that straddle an edge of the enlarged picture's blocks are blended.
std::vector<PictureScaler::Tap> PictureScaler::taps(int source_size, int output_size,
                                                    int whole_factor) {
    std::vector<Tap> result(static_cast<std::size_t>(std::max(output_size, 0)));
    const long long enlarged = static_cast<long long>(source_size) * whole_factor;
    const long long twice_output = 2LL * output_size;
    for (int output = 0; output < output_size; ++output) {
        // The centre of this output pixel, less half an enlarged pixel, in enlarged pixels:
        // ((2 * output + 1) * enlarged - output_size) / (2 * output_size).
        const long long position = (2LL * output + 1) * enlarged - output_size;
        const long long left = std::max(position, 0LL) / twice_output;
        const long long fraction = std::max(position, 0LL) % twice_output;
        Tap& tap = result[static_cast<std::size_t>(output)];
        tap.source = static_cast<std::uint16_t>(left / whole_factor);
        tap.weight = 0;
        if (left + 1 < enlarged && (left + 1) / whole_factor != left / whole_factor) {
            tap.weight = static_cast<std::uint16_t>(fraction * 256 / twice_output);
        }
    }
    return result;
}

// The output range [begin, stop) whose taps read a screen pixel in [first, end).
void PictureScaler::reach_axis(const std::vector<Tap>& taps, int first, int end, int& begin,
                               int& stop) {
    const auto low = std::partition_point(taps.begin(), taps.end(), [first](const Tap& tap) {
        return tap.source + (tap.weight != 0 ? 1 : 0) < first;
    });
    const auto high =
        std::partition_point(low, taps.end(), [end](const Tap& tap) { return tap.source < end; });
    begin = static_cast<int>(low - taps.begin());
    stop = static_cast<int>(high - taps.begin());
}

Rect PictureScaler::reach(const Rect& area) const {
    const Rect inside = intersect(area, {0, 0, screen_width, screen_height});
    if (inside.empty() || scaling_.destination.width == 0) {
        return {scaling_.destination.x, scaling_.destination.y, 0, 0};
    }
    int column_begin = 0;
    int column_stop = 0;
    int row_begin = 0;
    int row_stop = 0;
    reach_axis(columns_, inside.x, inside.right(), column_begin, column_stop);
    reach_axis(rows_, inside.y, inside.bottom(), row_begin, row_stop);
    return {scaling_.destination.x + column_begin, scaling_.destination.y + row_begin,
            column_stop - column_begin, row_stop - row_begin};
}

// Each screen row is scaled across once into a line of its own, and output rows are those lines,
// or two of them blended, or copies of the row above.
void PictureScaler::draw(const Screen& screen, const Rect& target, void* target_origin,
                         int pitch) const {
    const Rect& destination = scaling_.destination;
    if (target.empty()) {
        return;
    }
    const Tap* first_column = &columns_[static_cast<std::size_t>(target.x - destination.x)];
    const std::size_t row_bytes = static_cast<std::size_t>(target.width) * 4;
    // Rows next to each other differ in their lowest bit, so a blend never evicts its partner.
    std::uint32_t* lines[2] = {lines_.data(), lines_.data() + destination.width};
    int line_rows[2] = {-1, -1};
    const auto across = [&](int source_row) -> const std::uint32_t* {
        const int slot = source_row & 1;
        std::uint32_t* line = lines[slot];
        if (line_rows[slot] != source_row) {
            line_rows[slot] = source_row;
            const std::uint8_t* pixels =
                &screen.pixels[static_cast<std::size_t>(source_row) * screen_width];
            const Tap* column = first_column;
            for (int x = 0; x < target.width; ++x, ++column) {
                const std::uint32_t colour = colours_[pixels[column->source] & 15];
                line[x] =
                    column->weight == 0
                        ? colour
                        : blend(colour, colours_[pixels[column->source + 1] & 15], column->weight);
            }
        }
        return line;
    };
    auto* bytes = static_cast<std::uint8_t*>(target_origin);
    const Tap* previous_row = nullptr;
    const std::uint32_t* previous_line = nullptr;
    for (int y = target.y; y < target.y + target.height; ++y) {
        const Tap& row = rows_[static_cast<std::size_t>(y - destination.y)];
        auto* line = reinterpret_cast<std::uint32_t*>(
            bytes + static_cast<std::ptrdiff_t>(y - target.y) * pitch);
        if (previous_row != nullptr && previous_row->source == row.source &&
            previous_row->weight == row.weight) {
            std::memcpy(line, previous_line, row_bytes);
        } else if (row.weight == 0) {
            std::memcpy(line, across(row.source), row_bytes);
        } else {
            const std::uint32_t* upper = across(row.source);
            const std::uint32_t* lower = across(row.source + 1);
            for (int x = 0; x < target.width; ++x) {
                line[x] = upper[x] == lower[x] ? upper[x] : blend(upper[x], lower[x], row.weight);
            }
        }
        previous_row = &row;
        previous_line = line;
    }
}

} // namespace platform

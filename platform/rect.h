#pragma once

#include <algorithm>

namespace platform {

// A rectangle of pixels: its top-left pixel and its size. Empty when either side is 0 or less.
// Laid out as four ints, so that a list of them can be handed to a page's script as it is.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool empty() const { return width <= 0 || height <= 0; }
    int right() const { return x + width; }
    int bottom() const { return y + height; }
    bool operator==(const Rect&) const = default;
};
static_assert(sizeof(Rect) == 4 * sizeof(int));

// The smallest rectangle holding both; an empty one adds nothing.
inline Rect unite(const Rect& a, const Rect& b) {
    if (a.empty()) {
        return b;
    }
    if (b.empty()) {
        return a;
    }
    const int left = std::min(a.x, b.x);
    const int top = std::min(a.y, b.y);
    return {left, top, std::max(a.right(), b.right()) - left,
            std::max(a.bottom(), b.bottom()) - top};
}

// The part of `a` inside `b`; empty (at a's corner) when they do not meet.
inline Rect intersect(const Rect& a, const Rect& b) {
    const int left = std::max(a.x, b.x);
    const int top = std::max(a.y, b.y);
    const int right = std::min(a.right(), b.right());
    const int bottom = std::min(a.bottom(), b.bottom());
    if (left >= right || top >= bottom) {
        return {a.x, a.y, 0, 0};
    }
    return {left, top, right - left, bottom - top};
}

} // namespace platform

#include "organism/motion.h"
#include "organism/organism.h"
#include "organism/traits.h"
#include "organism/wrap16.h"

#include "platform/generator.h"
#include "platform/graphics.h"
#include "platform/raster.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {
constexpr std::int16_t black = 0;
constexpr std::int16_t centre_dot_color = trait_descriptions[0].color;
constexpr std::int16_t inner_ring_color = trait_descriptions[1].color;
constexpr std::int16_t cross_color = trait_descriptions[2].color;
constexpr std::int16_t diagonals_color = trait_descriptions[3].color;

// The figure at (at_x, at_y) lies wholly on the screen, its marks included (the cross reaches
// size + 3 from the centre, the rest size), and its body is one of the listed circles.
bool paintable(std::int16_t at_x, std::int16_t at_y, std::int16_t size, std::int16_t cross) {
    const int reach = size + (cross == 1 ? 3 : 0);
    return size >= 0 && size < platform::listed_radius_limit && at_x >= reach &&
           at_x + reach < platform::screen_width && at_y >= reach &&
           at_y + reach < platform::screen_height;
}
} // namespace

namespace {
// The marks of one set of traits (bit h for trait h), painted straight onto the screen of a
// figure that is paintable; returns the colour the calls would have left current. One function
// for each set, chosen by one jump, rather than four branches on traits that differ from one
// organism to the next.
template <int Marks, bool OwnColors>
std::uint8_t paint_marks_of(platform::Screen& screen, int at_x, int at_y, int s,
                            std::uint8_t current) {
    const auto pick = [&](std::int16_t mark_color) {
        if constexpr (OwnColors) {
            current = static_cast<std::uint8_t>(mark_color & 15);
        }
        return current;
    };
    if constexpr ((Marks & 1) != 0) {
        platform::draw_run(screen, at_x, at_y, 1, 1, OwnColors ? centre_dot_color : black);
    }
    if constexpr ((Marks & 2) != 0) {
        const std::uint8_t c = pick(inner_ring_color);
        if (s >= 1) { // a ring of radius -1 draws nothing
            platform::draw_listed_circle(screen, at_x, at_y, s - 1, c);
        }
    }
    if constexpr ((Marks & 4) != 0) {
        const std::uint8_t c = pick(cross_color);
        platform::draw_run(screen, at_x, at_y - (s + 3), platform::screen_width, 2 * s + 7, c);
        platform::draw_run(screen, at_x - (s + 3), at_y, 1, 2 * s + 7, c);
    }
    if constexpr ((Marks & 8) != 0) {
        const std::uint8_t c = pick(diagonals_color);
        platform::draw_run(screen, at_x - s, at_y - s, platform::screen_width + 1, 2 * s + 1, c);
        platform::draw_run(screen, at_x - s, at_y + s, 1 - platform::screen_width, 2 * s + 1, c);
    }
    return current;
}

using marks_painter = std::uint8_t (*)(platform::Screen&, int, int, int, std::uint8_t);

template <bool OwnColors, std::size_t... Marks>
constexpr std::array<marks_painter, sizeof...(Marks)>
make_marks_painters(std::index_sequence<Marks...>) {
    return {&paint_marks_of<static_cast<int>(Marks), OwnColors>...};
}

constexpr std::array<marks_painter, 16> marks_painters[2] = {
    make_marks_painters<false>(std::make_index_sequence<16>{}),
    make_marks_painters<true>(std::make_index_sequence<16>{})};
} // namespace

// The calls of draw_marks, painted straight onto the screen of a figure that is paintable;
// returns the colour the calls would have left current.
std::uint8_t organism::paint_marks(platform::Screen& screen, std::int16_t at_x, std::int16_t at_y,
                                   int marks, bool own_colors, std::uint8_t current) const {
    return marks_painters[own_colors ? 1 : 0][static_cast<std::size_t>(marks)](screen, at_x, at_y,
                                                                               size, current);
}

namespace {
// The figure's calls as they are made, for whoever watches them (a call log, a window).
struct calling_painter {
    void setcolor(std::int16_t color) { platform::setcolor(color); }
    void circle(std::int16_t x, std::int16_t y, std::int16_t radius) {
        platform::circle(x, y, radius);
    }
    void line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
        platform::line(x1, y1, x2, y2);
    }
    void putpixel(std::int16_t x, std::int16_t y, std::int16_t color) {
        platform::putpixel(x, y, color);
    }
};

// The same calls painted straight onto the screen when nobody watches them, for a figure that
// reaches past the screen's edges: the painter's clipping primitives, each call's pixels, and
// the colour the calls would leave current.
struct direct_painter {
    platform::Context& context;

    void setcolor(std::int16_t color) {
        context.current_color = static_cast<std::uint8_t>(color & 15);
    }
    void circle(std::int16_t x, std::int16_t y, std::int16_t radius) {
        if (radius < 0 || radius >= platform::listed_radius_limit) {
            platform::draw_circle(context.screen, x, y, radius, context.current_color);
        } else if (x >= radius && x + radius < platform::screen_width && y >= radius &&
                   y + radius < platform::screen_height) {
            platform::draw_listed_circle(context.screen, x, y, radius, context.current_color);
        } else {
            platform::draw_listed_circle_clipped(context.screen, x, y, radius,
                                                 context.current_color);
        }
    }
    void line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
        platform::draw_line(context.screen, x1, y1, x2, y2, context.current_color);
    }
    void putpixel(std::int16_t x, std::int16_t y, std::int16_t color) {
        platform::set_pixel(context.screen, x, y, static_cast<std::uint8_t>(color & 15));
    }
};
} // namespace

// The marks in their fixed order, each only when its trait is set. In their own colours each
// sets its colour just before it; erasing draws them all in the black set before the body.
template <class Painter>
void organism::draw_marks(Painter& painter, std::int16_t at_x, std::int16_t at_y,
                          bool own_colors) const {
    const std::int16_t s = size;
    if (trait[0] == 1) {
        painter.putpixel(at_x, at_y, own_colors ? centre_dot_color : black);
    }
    if (trait[1] == 1) {
        if (own_colors) {
            painter.setcolor(inner_ring_color);
        }
        painter.circle(at_x, at_y, wrap16(s - 1));
    }
    if (trait[2] == 1) {
        if (own_colors) {
            painter.setcolor(cross_color);
        }
        painter.line(at_x, wrap16(at_y - (s + 3)), at_x, wrap16(at_y + s + 3));
        painter.line(wrap16(at_x - (s + 3)), at_y, wrap16(at_x + s + 3), at_y);
    }
    if (trait[3] == 1) {
        if (own_colors) {
            painter.setcolor(diagonals_color);
        }
        painter.line(wrap16(at_x - s), wrap16(at_y - s), wrap16(at_x + s), wrap16(at_y + s));
        painter.line(wrap16(at_x - s), wrap16(at_y + s), wrap16(at_x + s), wrap16(at_y - s));
    }
}

// The body in its colour, then the marks.
template <class Painter>
void organism::draw_whole(Painter& painter, std::int16_t at_x, std::int16_t at_y) const {
    painter.setcolor(color);
    painter.circle(at_x, at_y, size);
    draw_marks(painter, at_x, at_y, true);
}

// The figure at the stored centre, all in black after one setcolor(0).
template <class Painter> void organism::draw_erased(Painter& painter) const {
    painter.setcolor(black);
    painter.circle(x, y, size);
    draw_marks(painter, x, y, false);
}

// A figure nobody can see is not drawn at all (a study's runs), here and in erase and move;
// one nobody watches is painted without its calls.
void organism::draw_figure(std::int16_t at_x, std::int16_t at_y) const {
    if (!platform::drawing_is_seen()) {
        return;
    }
    if (platform::Context* direct = platform::unwatched_drawing(); direct != nullptr) {
        if (paintable(at_x, at_y, size, trait[2])) {
            const auto body = static_cast<std::uint8_t>(color & 15);
            platform::draw_listed_circle(direct->screen, at_x, at_y, size, body);
            direct->current_color = paint_marks(direct->screen, at_x, at_y, mark_set(), true, body);
        } else {
            direct_painter painter{*direct};
            draw_whole(painter, at_x, at_y);
        }
        return;
    }
    calling_painter painter;
    draw_whole(painter, at_x, at_y);
}

void organism::erase() const {
    const bool seen = platform::drawing_is_seen();
    erase_on(seen ? platform::unwatched_drawing() : nullptr, seen, mark_set());
}

// Erasing with what the caller found out about the screen already: whether anyone can see it,
// and the context to paint on when nobody watches the calls.
[[gnu::always_inline]] inline void organism::erase_on(platform::Context* direct, bool seen,
                                                      int marks) const {
    if (!seen) {
        return;
    }
    if (direct != nullptr) {
        if (paintable(x, y, size, trait[2])) {
            platform::draw_listed_circle(direct->screen, x, y, size, black);
            direct->current_color = paint_marks(direct->screen, x, y, marks, false, black);
        } else {
            direct_painter painter{*direct};
            draw_erased(painter);
        }
        return;
    }
    calling_painter painter;
    draw_erased(painter);
}

void organism::prefetch_figure(platform::Context& context) const {
    if (exist == 0) {
        return;
    }
    const int reach = size + 3;
    const int top = std::max(y - reach, 0);
    const int bottom = std::min(y + reach, platform::screen_height - 1);
    const int left = std::clamp(x - reach, 0, platform::screen_width - 1);
    const int right = std::clamp(x + reach, 0, platform::screen_width - 1);
    const int middle = std::clamp(static_cast<int>(x), 0, platform::screen_width - 1);
    const std::uint8_t* row = context.screen.pixels.data() + top * platform::screen_width;
    for (int at = top; at <= bottom; ++at, row += platform::screen_width) {
        __builtin_prefetch(row + left, 1);
        __builtin_prefetch(row + middle, 1);
        __builtin_prefetch(row + right, 1);
    }
}

void organism::rnddir() {
    motion::nudge(xchange, ychange);
}

void organism::move() {
    move_within(motion::program_limits{});
}

void organism::move(const rules& variant) {
    move_within(motion::variant_limits{variant.speed_threshold, variant.speed_limit});
}

// Inlined into each move, as one body would be, so that the program's move costs what it did.
template <class Limits> [[gnu::always_inline]] inline void organism::move_within(Limits limits) {
    const bool seen = platform::drawing_is_seen();
    platform::Context* direct = seen ? platform::unwatched_drawing() : nullptr;
    const int marks = mark_set();
    erase_on(direct, seen, marks);
    x = wrap16(x + xchange);
    y = wrap16(y + ychange);
    if (direct != nullptr && paintable(x, y, size, trait[2])) {
        const auto body = static_cast<std::uint8_t>(color & 15);
        platform::draw_listed_circle(direct->screen, x, y, size, body);
        motion::nudge(xchange, ychange); // rnddir
        direct->current_color = paint_marks(direct->screen, x, y, marks, true, body);
    } else if (direct != nullptr) {
        direct_painter painter{*direct};
        painter.setcolor(color);
        painter.circle(x, y, size);
        motion::nudge(xchange, ychange); // rnddir
        draw_marks(painter, x, y, true);
    } else {
        calling_painter painter;
        if (seen) {
            painter.setcolor(color);
            painter.circle(x, y, size);
        }
        motion::nudge(xchange, ychange); // rnddir
        if (seen) {
            draw_marks(painter, x, y, true);
        }
    }

    motion::limit_speed(*this, limits);
}

void organism::place(std::int16_t xa, std::int16_t ya) {
    erase();
    draw_figure(xa, ya);
    x = xa;
    y = ya;
}

void organism::place_before_erase(std::int16_t xa, std::int16_t ya) {
    erase();
    if (platform::calls_watched()) {
        draw_figure(xa, ya);
    }
    x = xa;
    y = ya;
}

// Nothing is drawn: the organism stays invisible until its next move.
void organism::collide_x() {
    erase();
    motion::reflect_x(*this);
}

void organism::collide_y() {
    erase();
    motion::reflect_y(*this);
}

void organism::die() {
    exist = 0;
    erase();
}

#pragma once

#include "platform/rect.h"
#include "platform/screen.h"

#include <cstdint>
#include <vector>

namespace platform {

// How the picture is shown on an output: where it goes, and how it gets to that size.
struct Scaling {
    // Where the 640 x 480 picture goes in the output, in output pixels.
    Rect destination;
    // The picture is first enlarged by this whole factor, each pixel a square block.
    int whole_factor;
    // Then, when the destination is not exactly that size, scaled smoothly to the destination.
    bool smooth;
};

// The picture keeps 4:3 and is centred. It takes the largest whole factor when that fills at
// least 85 % of the output's side that limits it: a crisp picture is worth a small black band.
// Otherwise it fills that side exactly, enlarged by the next whole factor and then scaled down
// smoothly, so pixel edges soften by at most one output pixel and nothing else blurs. An empty
// output gets an empty rectangle.
Scaling picture_scaling(int output_width, int output_height);

// The destination of picture_scaling.
Rect picture_destination(int output_width, int output_height);

// Draws the picture into an output as a Scaling says, and redraws only the part of it that a
// changed area of the screen reaches. Any 32-bit pixel format with 8-bit channels will do: each
// byte is blended on its own.
class PictureScaler {
  public:
    // For an output of this size; `colours` are the palette's 16 colours in the output's format.
    PictureScaler(int output_width, int output_height,
                  const std::uint32_t (&colours)[palette_size]);

    const Scaling& scaling() const { return scaling_; }

    // The output pixels that depend on the screen's pixels in `area`, in output coordinates,
    // clipped to the destination; empty when the area is.
    Rect reach(const Rect& area) const;

    // Draws the output pixels in `target` (in output coordinates, within the destination) from
    // the screen. `target_origin` is where target's top-left pixel goes, `pitch` the row length
    // in bytes: the caller's buffer need hold no more than the target.
    void draw(const Screen& screen, const Rect& target, void* target_origin, int pitch) const;

  private:
    // One output column or row: the screen pixel it shows and the weight (out of 256) of the
    // next one blended into it where the smooth step crosses a pixel edge.
    struct Tap {
        std::uint16_t source;
        std::uint16_t weight;
    };
    static std::vector<Tap> taps(int source_size, int output_size, int whole_factor);
    static void reach_axis(const std::vector<Tap>& taps, int first, int end, int& begin, int& stop);

    Scaling scaling_;
    std::uint32_t colours_[palette_size];
    std::vector<Tap> columns_;
    std::vector<Tap> rows_;
    // Two screen rows scaled across, for draw.
    mutable std::vector<std::uint32_t> lines_;
};

} // namespace platform

#pragma once

namespace platform {

// Where the 640 x 480 picture goes in an output of the given size, in output pixels.
struct Rectangle {
    int x, y, width, height;
};

// The picture at the largest whole factor that fits, centred; an output smaller than the
// picture gets it scaled down to the largest 4:3 rectangle that fits, centred. An empty output
// gets an empty rectangle.
Rectangle picture_destination(int output_width, int output_height);

} // namespace platform

#include "platform/scaling.h"

#include "platform/screen.h"

#include <algorithm>

namespace platform {

Rectangle picture_destination(int output_width, int output_height) {
    if (output_width <= 0 || output_height <= 0) {
        return {0, 0, 0, 0};
    }
    const int factor = std::min(output_width / screen_width, output_height / screen_height);
    int width = screen_width * factor;
    int height = screen_height * factor;
    if (factor < 1) {
        // The side that limits the picture fixes the other one by 4:3, rounded down.
        const long long wide = static_cast<long long>(output_height) * screen_width;
        const long long tall = static_cast<long long>(output_width) * screen_height;
        if (wide <= tall) {
            height = output_height;
            width = static_cast<int>(wide / screen_height);
        } else {
            width = output_width;
            height = static_cast<int>(tall / screen_width);
        }
    }
    return {(output_width - width) / 2, (output_height - height) / 2, width, height};
}

} // namespace platform

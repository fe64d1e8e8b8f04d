#pragma once

namespace platform {

// The `digits` most significant decimal digits of `value`, rounded, as a string with no sign,
// point or exponent. `decimal_point` receives the position of the point relative to the string's
// start and `negative` whether the value is below zero. The string lives in a per-thread buffer
// that the next call overwrites. Values are taken to the nearest whole number first, which is all
// the program converts; `digits` is limited to 1 to 16.
const char* ecvt(double value, int digits, int* decimal_point, int* negative);

} // namespace platform

/*
 * Converts a whole number to digits by hand: they are collected lowest first, copied out in
 * reading order to the asked length, then rounded by the first digit left out.
 */
#include "platform/decimal.h"

#include <cmath>
#include <cstdint>

namespace platform {

const char* ecvt(double value, int digits, int* decimal_point, int* negative) {
    thread_local char buffer[24];
    if (digits < 1) {
        digits = 1;
    }
    if (digits > 16) {
        digits = 16;
    }
    if (negative != nullptr) {
        *negative = value < 0 ? 1 : 0;
    }
    std::uint64_t whole = static_cast<std::uint64_t>(std::llround(std::fabs(value)));

    // Write all the digits of the whole number, then round or pad to `digits` of them.
    char all[24];
    int count = 0;
    do {
        all[count++] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    // Zero has its point at 0, not 1.
    int point = (count == 1 && all[0] == '0') ? 0 : count;

    for (int index = 0; index < digits; ++index) {
        buffer[index] = index < count ? all[count - 1 - index] : '0';
    }
    // A carry runs left through the nines: 996 to two digits starts as 99, the dropped 6 turns
    // both to 0, and the string becomes 10 with the point moved from 3 to 4.
    if (count > digits && all[count - 1 - digits] >= '5') {
        int index = digits - 1;
        while (index >= 0 && buffer[index] == '9') {
            buffer[index--] = '0';
        }
        if (index >= 0) {
            ++buffer[index];
        } else {
            buffer[0] = '1';
            ++point;
        }
    }
    buffer[digits] = '\0';
    if (decimal_point != nullptr) {
        *decimal_point = point;
    }
    return buffer;
}

} // namespace platform

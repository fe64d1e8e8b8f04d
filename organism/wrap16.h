#pragma once

#include <cstdint>

// Every quantity of the simulation is 16-bit signed, sums included. Sums and differences wrap
// the same whether they wrap at each step or once at the end, so an expression is computed in
// int and wrapped here before it is stored or compared.
constexpr std::int16_t wrap16(int value) {
    return static_cast<std::int16_t>(value);
}

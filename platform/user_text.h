#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Text that people type and text quoted back to them. Every program reads a seed by one rule and
// quotes what it refuses the same way, so that a seed that works in one works in all.
//
//     if (const auto seed = platform::parse_seed(text)) { start(*seed); }
//     else { complain("--seed: " + platform::seed_refusal(text)); }
namespace platform {

inline constexpr std::uint16_t largest_seed = 65535;

// A seed in decimal digits only, leading zeros allowed ("007" is 7, however many zeros): no sign,
// no space, no other base; 0 to 65535. Nothing when the text is not one.
std::optional<std::uint16_t> parse_seed(std::string_view text);

// Why `text` is no seed, in one line that quotes it: "12x" is not a whole number from 0 to 65535.
std::string seed_refusal(std::string_view text);

// The text with its control, format and line-separator characters written as escapes (\n, \t,
// \r, \u0001, \u202E ...) and any byte that is not UTF-8 as \xff, so that a message quoting it
// stays on one line and in its reading order.
std::string one_line(std::string_view text);

// The text in double quotes, escaped by one_line; past 40 characters its first 32 and "…",
// cut between whole characters.
std::string quoted(std::string_view text);

// The number of characters (code points) of UTF-8 text; a stray byte counts as one.
std::size_t character_count(std::string_view text);

} // namespace platform

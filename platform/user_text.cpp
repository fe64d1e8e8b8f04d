/*
 * Reads a seed typed as decimal digits and turns arbitrary user text into something that can be
 * shown on one line of a message. Counting, escaping and shortening all walk the text through
 * for_each_character, which relies on character_at to split it into UTF-8 characters, so they
 * agree on where each one starts and ends. A refusal is built from the raw text: it is counted,
 * cut if long, and only then escaped. Nothing here keeps state between calls.
 */
#include "platform/user_text.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace platform {

namespace {

// Both limits count characters of the raw text, before escaping, so a quote full of escapes can
// come out longer. The gap between them means a shortened quote drops at least nine characters: 40
// are shown whole, 41 are cut to 32.
constexpr std::size_t longest_quote = 40;
constexpr std::size_t shortened_quote = 32;

// Both ends belong to the range.
struct CodeRange {
    char32_t first, last;
};

// Characters that move or hide text rather than show it: controls (Cc), format characters such
// as the bidirectional overrides (Cf), and the line and paragraph separators (Zl, Zp).
constexpr std::array<CodeRange, 23> invisible = {{
    {0x0000, 0x001F},   {0x007F, 0x009F},   {0x00AD, 0x00AD},   {0x0600, 0x0605},
    {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},
    {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},
    {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
}};

bool is_invisible(char32_t code) {
    for (const CodeRange& range : invisible) {
        if (code >= range.first && code <= range.last) {
            return true;
        }
    }
    return false;
}

// The length of the UTF-8 character at the start of `text`, or 0 when it is no well-formed one
// (a stray or overlong byte sequence, a surrogate, beyond U+10FFFF).
std::size_t character_at(std::string_view text, char32_t& code) {
    // The text must not be empty, since the lead byte is read unchecked; the loop in
    // for_each_character ensures that.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    // C0 and C1 could only begin overlong forms, and F5 upwards only codes beyond U+10FFFF, so
    // neither is accepted as a lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0u) != 0x80u) {
            return 0;
        }
        code = (code << 6) | (byte(i) & 0x3Fu);
    }
    // Indexed by length, the least code that needs that many bytes: E0 80 80 decodes to 0, below
    // 0x800, and is refused as overlong.
    constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

// Calls `each(piece, code, well_formed)` for every character of the text.
template <typename Each> void for_each_character(std::string_view text, Each each) {
    while (!text.empty()) {
        char32_t code = 0;
        const std::size_t length = character_at(text, code);
        // A malformed sequence is handed over one byte at a time, so the walk always advances and
        // picks up again at the next good character. The code is meaningless then, and callbacks
        // must look at well_formed first.
        each(text.substr(0, length == 0 ? 1 : length), code, length != 0);
        text.remove_prefix(length == 0 ? 1 : length);
    }
}

std::string with_thousands(std::size_t value) {
    std::string digits = std::to_string(value);
    // Working from the right keeps earlier positions valid: 1234567 becomes 1234,567, then
    // 1,234,567. The index is signed so that it can drop below zero and end the loop.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), ",");
    }
    return digits;
}

} // namespace

std::optional<std::uint16_t> parse_seed(std::string_view text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    // Leading zeros are only zeros: 0000042 is 42, as a person reads it.
    const std::size_t first = std::min(text.find_first_not_of('0'), text.size() - 1);
    // Text of zeros alone finds no other digit, and the minimum then picks the last position, so
    // 000 leaves 0 rather than nothing.
    const std::string_view digits = text.substr(first);
    // Five digits reach at most 99999, so the sum below cannot overflow before it is compared with
    // the limit.
    if (digits.size() > 5) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char digit : digits) {
        value = value * 10 + static_cast<std::uint32_t>(digit - '0');
    }
    if (value > largest_seed) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

std::string seed_refusal(std::string_view text) {
    const std::size_t characters = character_count(text);
    std::string line = quoted(text);
    // The same test as in quoted, so the note appears exactly when the quote was cut.
    if (characters > longest_quote) {
        line += " (" + with_thousands(characters) + " characters, shortened here)";
    }
    return line + " is not a whole number from 0 to 65535";
}

std::string one_line(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for_each_character(text, [&](std::string_view piece, char32_t code, bool well_formed) {
        char escape[16];
        if (!well_formed) {
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(piece[0]));
            line += escape;
        } else if (code == '\n') {
            line += "\\n";
        } else if (code == '\t') {
            line += "\\t";
        } else if (code == '\r') {
            line += "\\r";
        } else if (is_invisible(code)) {
            std::snprintf(escape, sizeof escape, code <= 0xFFFF ? "\\u%04X" : "\\u{%X}",
                          static_cast<unsigned>(code));
            line += escape;
        } else {
            line += piece;
        }
    });
    return line;
}

std::string quoted(std::string_view text) {
    if (character_count(text) <= longest_quote) {
        return "\"" + one_line(text) + "\"";
    }
    std::size_t kept = 0;
    std::size_t bytes = 0;
    for_each_character(text, [&](std::string_view piece, char32_t, bool) {
        if (kept < shortened_quote) {
            ++kept;
            // Adding up whole pieces puts the cut between characters, never inside a UTF-8
            // sequence.
            bytes += piece.size();
        }
    });
    return "\"" + one_line(text.substr(0, bytes)) + "\xE2\x80\xA6\"";
}

std::size_t character_count(std::string_view text) {
    std::size_t count = 0;
    for_each_character(text, [&](std::string_view, char32_t, bool) { ++count; });
    return count;
}

} // namespace platform

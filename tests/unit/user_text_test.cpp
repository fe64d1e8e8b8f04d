#include "platform/user_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct SeedCase {
    std::string text;
    std::optional<std::uint16_t> seed;
};

// One rule for every program: decimal digits only, any number of leading zeros, 0 to 65535.
TEST(UserText, SeedsByOneRule) {
    const SeedCase cases[] = {
        {"0", 0},
        {"7", 7},
        {"65535", 65535},
        {"007", 7},
        {"000007", 7},
        {"0000000000000000000000042", 42},
        {"00000", 0},
        {"010", 10}, // not octal
        {"65536", std::nullopt},
        {"99999", std::nullopt},
        {"123456", std::nullopt},
        {"12345678901234567890123456789012345678901234567890", std::nullopt},
        {"", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"+8", std::nullopt},
        {"-1", std::nullopt},
        {"-0", std::nullopt},
        {"0x10", std::nullopt},
        {"1e3", std::nullopt},
        {"12x", std::nullopt},
        {"5.0", std::nullopt},
        {std::string("5\0", 2), std::nullopt},
        {"\xd9\xa5", std::nullopt}, // an Arabic-Indic five is a digit, not an ASCII one
    };
    for (const SeedCase& c : cases) {
        EXPECT_EQ(platform::parse_seed(c.text), c.seed) << platform::quoted(c.text);
    }
}

struct TextCase {
    std::string text;
    std::string shown;
};

TEST(UserText, QuotesKeepOneLineInReadingOrder) {
    const TextCase cases[] = {
        {"plain", "\"plain\""},
        {"a\nb\tc\rd", "\"a\\nb\\tc\\rd\""},
        {std::string("5\0", 2), "\"5\\u0000\""},
        {"\x7f\x1b[31m", "\"\\u007F\\u001B[31m\""},
        {"\xe2\x80\xae"
         "12",
         "\"\\u202E12\""}, // a right-to-left override
        {"a\xe2\x80\xa8"
         "b",
         "\"a\\u2028b\""}, // a line separator
        {"\xef\xbb\xbf"
         "1",
         "\"\\uFEFF1\""},                       // a byte-order mark
        {"\xf3\xa0\x80\x81", "\"\\u{E0001}\""}, // a language tag, beyond 16 bits
        {"\xff"
         "1\xc3",
         "\"\\xff1\\xc3\""},                     // bytes that are no UTF-8
        {"\xed\xa0\x80", "\"\\xed\\xa0\\x80\""}, // a surrogate, which UTF-8 never holds
        {"caf\xc3\xa9 \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xf0\x9f\x98\x80\""}, // shown as typed
        {std::string(40, '9'), "\"" + std::string(40, '9') + "\""},
        {std::string(41, '9'), "\"" + std::string(32, '9') + "\xe2\x80\xa6\""},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(platform::quoted(c.text), c.shown) << c.shown;
    }
    // A long quote is cut between whole characters, never inside one.
    std::string faces;
    for (int i = 0; i < 50; ++i) {
        faces += "\xf0\x9f\x98\x80";
    }
    EXPECT_EQ(platform::quoted(faces), "\"" + faces.substr(0, 32 * 4) + "\xe2\x80\xa6\"");
}

TEST(UserText, SeedRefusalSaysWhatASeedIs) {
    EXPECT_EQ(platform::seed_refusal("12x"), "\"12x\" is not a whole number from 0 to 65535");
    EXPECT_EQ(platform::seed_refusal(std::string(5000, '9')),
              "\"" + std::string(32, '9') +
                  "\xe2\x80\xa6\" (5,000 characters, shortened here) is not a whole number "
                  "from 0 to 65535");
}

} // namespace

#include "sim/box_test.h"

#include "organism/wrap16.h"

#include <bit>
#include <cstring>

namespace {

// Slots tested side by side: sixteen 16-bit lanes, two registers of the narrowest vector unit,
// whose sixteen flags fill one register of bytes; a wider unit takes a block in one register.
constexpr int block_slots = box_block_slots;

// Sixteen flags of 0 or 1 as sixteen bits, flag k at bit k. For each eight, each flag's multiple
// lands in the top byte at its own bit, and no two partial products meet below it to carry.
[[gnu::always_inline]] inline std::uint64_t pack_flags(const std::uint8_t (&flags)[block_slots]) {
    static_assert(std::endian::native == std::endian::little);
    std::uint64_t eight[2];
    std::memcpy(eight, flags, sizeof eight);
    constexpr std::uint64_t spread = 0x0102040810204080u;
    return ((eight[0] * spread) >> 56) | ((eight[1] * spread) >> 56) << 8;
}

// Only the candidates are wanted; a block of slots with none of them is skipped, as tables fill
// from slot 0 and are seldom full. Compiled once for each instruction set below.
[[gnu::always_inline]] inline box_bits test_boxes(const partner_rows& rows, const box_query& q) {
    box_bits bits{0, 0};
    for (int first = 0; first < q.slots; first += block_slots) {
        if (((q.candidates >> first) & 0xFFFFu) == 0) {
            continue;
        }
        std::uint8_t in_sight[block_slots];
        std::uint8_t in_contact[block_slots];
        for (int lane = 0; lane < block_slots; ++lane) {
            const std::int16_t x = rows.x[first + lane];
            const std::int16_t y = rows.y[first + lane];
            const std::int16_t radii = wrap16(rows.size[first + lane] + q.size);
            const std::int16_t sight = wrap16(radii + q.sight_margin);
            const std::int16_t reach = wrap16(radii + q.contact_margin);
            in_sight[lane] = (q.x < wrap16(x + sight)) & (wrap16(x - sight) < q.x) &
                             (q.y < wrap16(y + sight)) & (wrap16(y - sight) < q.y);
            in_contact[lane] = (q.x < wrap16(x + reach)) & (wrap16(x - reach) < q.x) &
                               (q.y < wrap16(y + reach)) & (wrap16(y - reach) < q.y);
        }
        bits.sight |= pack_flags(in_sight) << first;
        bits.contact |= pack_flags(in_contact) << first;
    }
    return bits;
}

box_bits test_boxes_portable(const partner_rows& rows, const box_query& query) {
    return test_boxes(rows, query);
}

#if defined(__x86_64__) || defined(__i386__)
#define ORGANISMS_WIDE_BOX_TESTS 1
[[gnu::target("avx2")]] box_bits test_boxes_avx2(const partner_rows& rows, const box_query& query) {
    return test_boxes(rows, query);
}

[[gnu::target("avx512f,avx512bw")]] box_bits test_boxes_avx512(const partner_rows& rows,
                                                               const box_query& query) {
    return test_boxes(rows, query);
}
#endif

struct box_test_table {
    named_box_test tests[3];
    int count = 0;
};

box_test_table find_box_tests() {
    box_test_table table;
    table.tests[table.count++] = {"portable", test_boxes_portable};
#ifdef ORGANISMS_WIDE_BOX_TESTS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) {
        table.tests[table.count++] = {"avx2", test_boxes_avx2};
    }
    if (__builtin_cpu_supports("avx512bw")) {
        table.tests[table.count++] = {"avx512bw", test_boxes_avx512};
    }
#endif
    return table;
}

const box_test_table& tests_here() {
    static const box_test_table table = find_box_tests();
    return table;
}

} // namespace

std::span<const named_box_test> box_tests_here() {
    const box_test_table& table = tests_here();
    return {table.tests, static_cast<std::size_t>(table.count)};
}

const box_test widest_box_test = box_tests_here().back().test;

#pragma once

// The ways of testing the boxes, in a header so that a frame loop built for one instruction set
// can take its way in whole rather than call it.

#include "sim/box_test.h"

#include "organism/wrap16.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define ORGANISMS_WIDE_BOX_TESTS 1
#include <immintrin.h>
#endif

namespace box_ways {

// The portable test takes sixteen 16-bit lanes at a time, two registers of the narrowest vector
// unit, whose sixteen flags fill one register of bytes.
inline constexpr int portable_block = 16;
static_assert(box_block_slots % portable_block == 0);

// The candidates among the first `slots`.
inline std::uint64_t wanted(const box_query& q) {
    const std::uint64_t in_table =
        q.slots >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << q.slots) - 1;
    return q.candidates & in_table;
}

// Sixteen flags of 0 or 1 as sixteen bits, flag k at bit k. For each eight, each flag's multiple
// lands in the top byte at its own bit, and no two partial products meet below it to carry.
[[gnu::always_inline]] inline std::uint64_t
pack_flags(const std::uint8_t (&flags)[portable_block]) {
    static_assert(std::endian::native == std::endian::little);
    std::uint64_t eight[2];
    std::memcpy(eight, flags, sizeof eight);
    constexpr std::uint64_t spread = 0x0102040810204080u;
    return ((eight[0] * spread) >> 56) | ((eight[1] * spread) >> 56) << 8;
}

// Only the candidates are wanted; a block of slots with none of them is skipped, as tables fill
// from slot 0 and are seldom full. Plain code, which a compiler vectorises for whatever machine
// it builds for.
inline box_bits test_boxes_portable(const partner_rows& rows, const box_query& q) {
    box_bits bits{0, 0};
    for (int first = 0; first < q.slots; first += portable_block) {
        if (((q.candidates >> first) & 0xFFFFu) == 0) {
            continue;
        }
        std::uint8_t in_sight[portable_block];
        std::uint8_t in_contact[portable_block];
        for (int lane = 0; lane < portable_block; ++lane) {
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
    const std::uint64_t mask = wanted(q);
    return {bits.sight & mask, bits.contact & mask};
}

inline void store_row_portable(partner_rows& rows, std::int16_t slot, std::int16_t x,
                               std::int16_t y, std::int16_t size) {
    rows.x[slot] = x;
    rows.y[slot] = y;
    rows.size[slot] = size;
}

#ifdef ORGANISMS_WIDE_BOX_TESTS
// The helpers below take and return vectors but are always inlined into one function of their
// own instruction set, so no call between instruction sets passes one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// Sixteen lanes in one register, 0 or -1 each: whether (qx, qy) lies strictly inside the square
// of half-width `half` around each (x, y). The adds and subtracts wrap at 16 bits, as the fields'
// sums do, and the compares are signed.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i
avx2_inside(__m256i x, __m256i y, __m256i qx, __m256i qy, __m256i half) {
    const __m256i left = _mm256_cmpgt_epi16(qx, _mm256_sub_epi16(x, half));
    const __m256i right = _mm256_cmpgt_epi16(_mm256_add_epi16(x, half), qx);
    const __m256i top = _mm256_cmpgt_epi16(qy, _mm256_sub_epi16(y, half));
    const __m256i bottom = _mm256_cmpgt_epi16(_mm256_add_epi16(y, half), qy);
    return _mm256_and_si256(_mm256_and_si256(left, right), _mm256_and_si256(top, bottom));
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i load(const std::int16_t* row) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row));
}

// Two registers of sixteen 0 or -1 lanes as 32 bits, lane k at bit k: the pack works within
// each 128-bit half, so the quarters are put back in order before the bytes' signs are taken.
[[gnu::target("avx2"), gnu::always_inline]] inline std::uint64_t avx2_bits(__m256i low,
                                                                           __m256i high) {
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi16(low, high), 0xD8);
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(packed));
}

[[gnu::target("avx2")]] inline box_bits test_boxes_avx2(const partner_rows& rows,
                                                        const box_query& q) {
    box_bits bits{0, 0};
    const __m256i qx = _mm256_set1_epi16(q.x);
    const __m256i qy = _mm256_set1_epi16(q.y);
    const __m256i own = _mm256_set1_epi16(q.size);
    const __m256i sight_margin = _mm256_set1_epi16(q.sight_margin);
    const __m256i contact_margin = _mm256_set1_epi16(q.contact_margin);
    for (int first = 0; first < q.slots; first += 32) {
        if (((q.candidates >> first) & 0xFFFFFFFFu) == 0) {
            continue;
        }
        __m256i sight[2];
        __m256i contact[2];
        for (int half = 0; half < 2; ++half) {
            const int lane = first + 16 * half;
            const __m256i x = load(rows.x + lane);
            const __m256i y = load(rows.y + lane);
            const __m256i radii = _mm256_add_epi16(load(rows.size + lane), own);
            sight[half] = avx2_inside(x, y, qx, qy, _mm256_add_epi16(radii, sight_margin));
            contact[half] = avx2_inside(x, y, qx, qy, _mm256_add_epi16(radii, contact_margin));
        }
        bits.sight |= avx2_bits(sight[0], sight[1]) << first;
        bits.contact |= avx2_bits(contact[0], contact[1]) << first;
    }
    const std::uint64_t mask = wanted(q);
    return {bits.sight & mask, bits.contact & mask};
}

// Each row's sixteen lanes around the slot loaded, the slot's lane replaced and all stored again.
[[gnu::target("avx2"), gnu::always_inline]] inline void
avx2_replace(std::int16_t* block, __m256i lane, std::int16_t value) {
    auto* const address = reinterpret_cast<__m256i*>(block);
    const __m256i row = _mm256_loadu_si256(address);
    _mm256_storeu_si256(address, _mm256_blendv_epi8(row, _mm256_set1_epi16(value), lane));
}

[[gnu::target("avx2")]] inline void store_row_avx2(partner_rows& rows, std::int16_t slot,
                                                   std::int16_t x, std::int16_t y,
                                                   std::int16_t size) {
    const int first = slot & ~15;
    const __m256i lanes = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m256i lane =
        _mm256_cmpeq_epi16(lanes, _mm256_set1_epi16(static_cast<short>(slot - first)));
    avx2_replace(rows.x + first, lane, x);
    avx2_replace(rows.y + first, lane, y);
    avx2_replace(rows.size + first, lane, size);
}

// The same in one register of 32 lanes, each compare straight into a bit mask of the candidates;
// the four are made side by side and joined after, as each waits several cycles for its result.
[[gnu::target("avx512f,avx512bw"), gnu::always_inline]] inline __mmask32
avx512_inside(__mmask32 candidates, __m512i x, __m512i y, __m512i qx, __m512i qy, __m512i half) {
    const __mmask32 right = _mm512_mask_cmplt_epi16_mask(candidates, qx, _mm512_add_epi16(x, half));
    const __mmask32 left = _mm512_cmplt_epi16_mask(_mm512_sub_epi16(x, half), qx);
    const __mmask32 bottom = _mm512_cmplt_epi16_mask(qy, _mm512_add_epi16(y, half));
    const __mmask32 top = _mm512_cmplt_epi16_mask(_mm512_sub_epi16(y, half), qy);
    return _kand_mask32(_kand_mask32(right, left), _kand_mask32(bottom, top));
}

// The program's table is one block.
[[gnu::target("avx512f,avx512bw")]] inline box_bits test_boxes_avx512(const partner_rows& rows,
                                                                      const box_query& q) {
    box_bits bits{0, 0};
    const __m512i qx = _mm512_set1_epi16(q.x);
    const __m512i qy = _mm512_set1_epi16(q.y);
    const __m512i own = _mm512_set1_epi16(q.size);
    const __m512i sight_margin = _mm512_set1_epi16(q.sight_margin);
    const __m512i contact_margin = _mm512_set1_epi16(q.contact_margin);
    for (int first = 0; first < q.slots; first += 32) {
        const auto candidates = static_cast<__mmask32>(q.candidates >> first);
        if (candidates == 0) {
            continue;
        }
        const __m512i x = _mm512_loadu_si512(rows.x + first);
        const __m512i y = _mm512_loadu_si512(rows.y + first);
        const __m512i radii = _mm512_add_epi16(_mm512_loadu_si512(rows.size + first), own);
        const __mmask32 sight =
            avx512_inside(candidates, x, y, qx, qy, _mm512_add_epi16(radii, sight_margin));
        const __mmask32 contact =
            avx512_inside(candidates, x, y, qx, qy, _mm512_add_epi16(radii, contact_margin));
        bits.sight |= std::uint64_t{sight} << first;
        bits.contact |= std::uint64_t{contact} << first;
    }
    const std::uint64_t mask = wanted(q);
    return {bits.sight & mask, bits.contact & mask};
}
[[gnu::target("avx512f,avx512bw"), gnu::always_inline]] inline void
avx512_replace(std::int16_t* block, __mmask32 lane, std::int16_t value) {
    const __m512i row = _mm512_loadu_si512(block);
    _mm512_storeu_si512(block, _mm512_mask_set1_epi16(row, lane, value));
}

[[gnu::target("avx512f,avx512bw")]] inline void store_row_avx512(partner_rows& rows,
                                                                 std::int16_t slot, std::int16_t x,
                                                                 std::int16_t y,
                                                                 std::int16_t size) {
    const int first = slot & ~31;
    const auto lane = static_cast<__mmask32>(std::uint32_t{1} << (slot - first));
    avx512_replace(rows.x + first, lane, x);
    avx512_replace(rows.y + first, lane, y);
    avx512_replace(rows.size + first, lane, size);
}
#pragma GCC diagnostic pop
#endif

// Each way as a type, for the frame loops built once per way.
struct portable {
    [[gnu::always_inline]] static box_bits test(const partner_rows& rows, const box_query& q) {
        return test_boxes_portable(rows, q);
    }
    [[gnu::always_inline]] static void store(partner_rows& rows, std::int16_t slot, std::int16_t x,
                                             std::int16_t y, std::int16_t size) {
        store_row_portable(rows, slot, x, y, size);
    }
};

#ifdef ORGANISMS_WIDE_BOX_TESTS
struct avx2 {
    [[gnu::target("avx2")]] static box_bits test(const partner_rows& rows, const box_query& q) {
        return test_boxes_avx2(rows, q);
    }
    [[gnu::target("avx2")]] static void store(partner_rows& rows, std::int16_t slot, std::int16_t x,
                                              std::int16_t y, std::int16_t size) {
        store_row_avx2(rows, slot, x, y, size);
    }
};

struct avx512 {
    [[gnu::target("avx512f,avx512bw")]] static box_bits test(const partner_rows& rows,
                                                             const box_query& q) {
        return test_boxes_avx512(rows, q);
    }
    [[gnu::target("avx512f,avx512bw")]] static void store(partner_rows& rows, std::int16_t slot,
                                                          std::int16_t x, std::int16_t y,
                                                          std::int16_t size) {
        store_row_avx512(rows, slot, x, y, size);
    }
};
#endif

} // namespace box_ways

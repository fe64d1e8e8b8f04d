/*
 * Asks the processor once which box tests it can run and lists them from narrowest to widest.
 */
#include "sim/box_test.h"

#include "sim/box_ways.h"

namespace {
using namespace box_ways;

struct box_test_table {
    named_box_test tests[3];
    int count = 0;
};

// Entries go in by rising width, as widest_box_test takes the last; a fourth would need a larger
// array.
box_test_table find_box_tests() {
    box_test_table table;
    table.tests[table.count++] = {"portable", test_boxes_portable, store_row_portable};
#ifdef ORGANISMS_WIDE_BOX_TESTS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) {
        table.tests[table.count++] = {"avx2", test_boxes_avx2, store_row_avx2};
    }
    if (__builtin_cpu_supports("avx512bw")) {
        table.tests[table.count++] = {"avx512bw", test_boxes_avx512, store_row_avx512};
    }
#endif
    return table;
}

// Built on the first call, so box_tests_here works even from another file's static initialiser,
// whichever runs first.
const box_test_table& tests_here() {
    static const box_test_table table = find_box_tests();
    return table;
}

} // namespace

std::span<const named_box_test> box_tests_here() {
    const box_test_table& table = tests_here();
    return {table.tests, static_cast<std::size_t>(table.count)};
}

const named_box_test widest_box_test = box_tests_here().back();

// Runs frames from an arbitrary organism table: any sizes, positions, velocities, colours and
// `turns`, flags 0 or 1. Built with AddressSanitizer and UndefinedBehaviorSanitizer, so an
// overflow or an out-of-bounds write ends the run; the frame invariants are checked here.
#include "platform/call_log.h"
#include "platform/context.h"
#include "platform/generator.h"
#include "platform/graphics.h"
#include "platform/headless_backend.h"
#include "sim/simulation.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int max_frames = 24;

// Aborting is what makes libFuzzer count the input as a failure. The number printed is a slot,
// except that check_table passes the census result here.
[[noreturn]] void fail(const char* what, int slot) {
    std::fprintf(stderr, "table fuzz: %s (slot %d)\n", what, slot);
    std::abort();
}

bool is_flag(std::int16_t value) {
    return value == 0 || value == 1;
}

// Only the flags and the census are held to a range. Sizes, positions and velocities may be any
// 16-bit value, as fill_table hands them out that way.
void check_table(const organism* aaa) {
    for (int i = 0; i < slot_count; ++i) {
        const organism& o = aaa[i];
        if (!is_flag(o.exist) || !is_flag(o.fertile)) {
            fail("exist or fertile is neither 0 nor 1", i);
        }
        for (const std::int16_t trait : o.trait) {
            if (!is_flag(trait)) {
                fail("a trait is neither 0 nor 1", i);
            }
        }
    }
    const std::int16_t numexist = census(aaa);
    if (numexist < 0 || numexist > slot_count) {
        fail("census out of 0 to 30", numexist);
    }
}

void check_slot(void*, std::int16_t slot) {
    if (slot < 0 || slot >= slot_count) {
        fail("an event names a slot outside the table", slot);
    }
}

// All three numbers must be slots of the table. The newborn itself is not looked at here; its
// flags are checked with the whole table.
void on_born(void*, std::int16_t k, std::int16_t i, std::int16_t j, const organism&) {
    check_slot(nullptr, k);
    check_slot(nullptr, i);
    check_slot(nullptr, j);
}

// The killer must be a slot too, so a death reported with -1 for it would end the run.
void on_died(void*, std::int16_t slot, std::int16_t killer) {
    check_slot(nullptr, slot);
    check_slot(nullptr, killer);
}

void on_table(void*, const organism* aaa) {
    check_table(aaa);
}

// Mostly values near the screen, where organisms meet, draw and bounce; now and then any 16-bit
// value, where sums wrap and figures lie far off the screen.
std::int16_t near_or_any(FuzzedDataProvider& input, int low, int high) {
    // One value in four ignores low and high, so callers can't count on the range. Both bounds
    // must fit 16 bits, or the cast would change them.
    if (input.ConsumeIntegralInRange<int>(0, 3) != 0) {
        return static_cast<std::int16_t>(input.ConsumeIntegralInRange<int>(low, high));
    }
    return input.ConsumeIntegral<std::int16_t>();
}

std::int16_t flag(FuzzedDataProvider& input) {
    return input.ConsumeBool() ? 1 : 0;
}

// Values are taken in a fixed order, so moving a line or changing a range makes a saved input
// decode to another table. Once the input runs out, flags come out 0 and the other fields -32768,
// which leaves the remaining slots with exist at 0.
void fill_table(FuzzedDataProvider& input, organism* aaa) {
    for (int i = 0; i < slot_count; ++i) {
        organism& o = aaa[i];
        o.color = near_or_any(input, 1, 11);
        o.x = near_or_any(input, -40, 680);
        o.y = near_or_any(input, -40, 520);
        o.xchange = near_or_any(input, -25, 25);
        o.ychange = near_or_any(input, -25, 25);
        o.size = near_or_any(input, 0, 40);
        o.exist = flag(input);
        o.fertile = flag(input);
        for (std::int16_t& trait : o.trait) {
            trait = flag(input);
        }
        o.turns = near_or_any(input, 0, 36);
    }
}

// Opened on first use and shared by all later inputs. It stays null if the open fails, which the
// caller tests before attaching the log.
std::FILE* null_stream() {
    static std::FILE* const stream = std::fopen("/dev/null", "w");
    return stream;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    platform::HeadlessBackend backend(0);
    platform::Context context;
    context.backend = &backend;
    platform::CallLog call_log(null_stream());
    // The bool is read before the stream is tested, so the rest of the input decodes the same
    // whether or not the stream opened.
    if (input.ConsumeBool() && null_stream() != nullptr) {
        context.observer = &call_log;
    }
    context.draw_pixels = input.ConsumeIntegralInRange<int>(0, 7) != 0;
    // Declared after the backend, the context and the log, so it is destroyed before them. It also
    // stands before the first graphics call, as those calls are given no context.
    platform::ContextBinding binding(context);
    platform::initgraph(nullptr, nullptr, "");
    platform::srand(input.ConsumeIntegral<std::uint16_t>());
    const int frames = input.ConsumeIntegralInRange<int>(1, max_frames);

    organism aaa[slot_count];
    fill_table(input, aaa);
    simulation_observer observer;
    observer.contest_seeded = on_table;
    observer.frame_done = on_table;
    observer.born = on_born;
    observer.died = on_died;
    for (int frame = 0; frame < frames; ++frame) {
        run_frame(aaa, &observer);
        // Checked here as well as in the callbacks, so the check does not depend on which events
        // run_frame reports.
        check_table(aaa);
    }
    platform::closegraph();
    return 0;
}

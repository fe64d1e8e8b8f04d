// A rules file of any bytes. Whatever it holds, reading it ends in rules that all lie within
// their ranges and name themselves back the same, or in one line that points into the file and
// leaves the rules as they were. Accepted rules then run a few frames, under the sanitizers.
#include "platform/context.h"
#include "platform/headless_backend.h"
#include "sim/simulation.h"
#include "variant/rule_table.h"
#include "variant/rules_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr int frames_to_run = 40;

[[noreturn]] void fail(const char* what, const std::string& text) {
    std::fprintf(stderr, "rules fuzz: %s: \"%s\"\n", what, text.c_str());
    std::abort();
}

struct FrameCount {
    platform::HeadlessBackend* backend = nullptr;
    int frames = 0;
};

void run_variant(const rules& variant, std::uint16_t seed) {
    platform::HeadlessBackend backend(seed);
    platform::Context context;
    context.backend = &backend;
    context.draw_pixels = false;
    FrameCount count{&backend, 0};
    simulation_observer observer;
    observer.user = &count;
    observer.frame_done = [](void* user, const organism* aaa) {
        auto& c = *static_cast<FrameCount*>(user);
        (void)aaa;
        if (++c.frames == frames_to_run) {
            c.backend->press_key();
        }
    };
    observer.born = [](void*, std::int16_t k, std::int16_t i, std::int16_t j, const organism&) {
        if (k < 0 || k >= max_slot_count || i < 0 || i >= max_slot_count || j < 0 ||
            j >= max_slot_count) {
            fail("a birth names a slot outside the table", std::to_string(k));
        }
    };
    platform::ContextBinding binding(context);
    run_simulation(&observer, variant);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    rules variant = faithful_rules;
    const std::string problem = variant::read_rules_text(variant, text, "fuzz.toml");
    if (!problem.empty()) {
        if (problem.find('\n') != std::string::npos) {
            fail("a problem of more than one line", problem);
        }
        if (problem.rfind("fuzz.toml:", 0) != 0) {
            fail("a problem that does not point into the file", problem);
        }
        if (variant != faithful_rules) {
            fail("a refused file changed the rules", problem);
        }
        return 0;
    }
    for (const variant::Rule& rule : variant::rule_table()) {
        const int value = variant::rule_value(rule, variant);
        if (value < rule.lowest || value > rule.highest) {
            fail("a rule outside its range", rule.name);
        }
    }
    // The description names the variant: setting it again gives the same rules.
    rules again = faithful_rules;
    const std::string described = variant::describe_rules(variant);
    std::size_t start = 0;
    while (start < described.size()) {
        const std::size_t end = std::min(described.find(", ", start), described.size());
        if (!variant::set_rule(again, described.substr(start, end - start)).empty()) {
            fail("a description that does not set", described);
        }
        start = end + 2;
    }
    if (again != variant) {
        fail("a description that names other rules", described);
    }
    if (variant::check_rules(variant).empty()) {
        run_variant(variant, static_cast<std::uint16_t>(size));
    }
    return 0;
}

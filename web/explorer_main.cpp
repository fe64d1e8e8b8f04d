#include "web/explorer_view.h"

#include "explorer/commands.h"
#include "explorer/model.h"
#include "explorer/moments.h"
#include "explorer/pacing.h"
#include "explorer/session.h"
#include "organism/organism.h"
#include "organism/traits.h"
#include "platform/browser_address.h"
#include "platform/canvas_palette.h"
#include "platform/context.h"
#include "platform/graphics.h"
#include "platform/headless_backend.h"
#include "platform/user_text.h"
#include "variant/rule_table.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The page side lives in explorer_page.js (Module.explorerUi); these only hand over.
// clang-format off
EM_JS(void, js_run_started, (int seed), { Module.explorerUi.runStarted(seed); });
// The frame the address asks the first run to open at; 0 for none (a refused one is said).
EM_JS(double, js_start_frame, (), { return Module.explorerUi.startFrame(); });
EM_JS(void, js_report_bad_seed, (const char* quote, const char* rest), {
    Module.explorerUi.reportBadSeed(UTF8ToString(quote), UTF8ToString(rest));
});
EM_JS(void, js_define_colour, (int index, int red, int green, int blue, const char* name), {
    Module.explorerUi.defineColour(index, red, green, blue, UTF8ToString(name));
});
// `legend` is the trait in words; `chart_colour` the palette index of its chart line.
EM_JS(void, js_define_trait, (int trait, const char* name, const char* legend, int chart_colour), {
    Module.explorerUi.defineTrait(trait, UTF8ToString(name), UTF8ToString(legend), chart_colour);
});
// `keys` holds the command's keys one a line, as KeyboardEvent.key names them.
// `paused_label` is the button's words while paused ("" when they stay).
EM_JS(void, js_define_command, (const char* name, const char* label, const char* paused_label,
                                const char* keys, const char* keys_in_words, const char* help,
                                int repeats), {
    Module.explorerUi.defineCommand(UTF8ToString(name), UTF8ToString(label),
                                    UTF8ToString(paused_label),
                                    UTF8ToString(keys).split("\n").filter(Boolean),
                                    UTF8ToString(keys_in_words), UTF8ToString(help), repeats !== 0);
});
EM_JS(int, js_variant_size, (), { return lengthBytesUTF8(Module.explorerUi.variantText()) + 1; });
EM_JS(void, js_variant_text, (char* text, int size), {
    stringToUTF8(Module.explorerUi.variantText(), text, size);
});
EM_JS(void, js_variant_shown, (const char* named, const char* problem, int slots), {
    Module.explorerUi.variantShown(UTF8ToString(named), UTF8ToString(problem), slots);
});
EM_JS(void, js_show_legend, (int trait, const void* rgba, int width, int height), {
    Module.explorerUi.legend(trait, new Uint8ClampedArray(HEAPU8.buffer, rgba,
                                                          width * height * 4), width, height);
});
EM_JS(void, js_described, (const char* keys_help), {
    Module.explorerUi.described(UTF8ToString(keys_help));
});
// clang-format on

constexpr std::int16_t legend_size = 10;
constexpr std::int16_t legend_color = 11;
constexpr int legend_cell = 2 * (legend_size + 4) + 1;

// The four marks, each on a sample circle drawn by the organisms' own figure code, on a screen
// of its own: the run's screen and generator are never touched.
void show_legend() {
    platform::HeadlessBackend quiet(0);
    auto context = std::make_unique<platform::Context>();
    context->backend = &quiet;
    platform::ContextBinding binding(*context);
    platform::initgraph(nullptr, nullptr, "");
    std::vector<std::uint32_t> rgba(legend_cell * legend_cell);
    for (std::int16_t trait = 0; trait < explorer::trait_count; ++trait) {
        const auto left = static_cast<std::int16_t>(trait * legend_cell);
        organism sample{};
        sample.color = legend_color;
        sample.size = legend_size;
        sample.exist = 1;
        sample.x = static_cast<std::int16_t>(left + legend_cell / 2);
        sample.y = legend_cell / 2;
        sample.trait[trait] = 1;
        sample.place(sample.x, sample.y);
        for (int y = 0; y < legend_cell; ++y) {
            for (int x = 0; x < legend_cell; ++x) {
                rgba[y * legend_cell + x] =
                    platform::canvas_palette[context->screen.at(left + x, y) & 15];
            }
        }
        js_show_legend(trait, rgba.data(), legend_cell, legend_cell);
    }
}

// The page's controls, legend and colours are built from the program's own tables.
void describe_to_page() {
    for (int index = 0; index < platform::palette_size; ++index) {
        const platform::Rgb& rgb = platform::palette[static_cast<std::size_t>(index)];
        js_define_colour(index, rgb.red, rgb.green, rgb.blue,
                         platform::palette_names[static_cast<std::size_t>(index)]);
    }
    for (int h = 0; h < explorer::trait_count; ++h) {
        const trait_description& trait = trait_descriptions[h];
        const std::string legend = "Trait " + std::to_string(h) + ", " +
                                   platform::palette_names[static_cast<std::size_t>(trait.color)] +
                                   " " + trait.mark + ": " + trait.effect;
        js_define_trait(h, trait.name, legend.c_str(), trait.chart_color);
    }
    for (const explorer::Command& command : explorer::commands()) {
        if (command.desktop_only) {
            continue;
        }
        std::string keys;
        for (const std::string_view key : command.keys) {
            keys.append(key).append("\n");
        }
        js_define_command(command.name, command.label,
                          command.label_when_paused != nullptr ? command.label_when_paused : "",
                          keys.c_str(), command.keys_in_words, command.help,
                          command.repeats ? 1 : 0);
    }
    js_described(explorer::keys_help(true).c_str());
}

// The seed in the address, by the rule every program reads seeds by; else the time of day's,
// as the plain page has it, with the refusal on the page.
std::uint16_t start_seed() {
    const auto time_of_day = static_cast<std::uint16_t>(std::time(nullptr) & 0xFFFF);
    const std::optional<std::string> given = platform::seed_parameter();
    if (!given) {
        return time_of_day;
    }
    if (const std::optional<std::uint16_t> seed = platform::parse_seed(*given)) {
        return *seed;
    }
    const std::string quote = platform::quoted(*given);
    js_report_bad_seed(quote.c_str(), platform::seed_refusal(*given).substr(quote.size()).c_str());
    return time_of_day;
}

// The rules the address gives, one NAME=VALUE a line (its `set` parameters); any that cannot be
// used leaves the program's rules and is said on the page.
rules address_variant() {
    std::string text(static_cast<std::size_t>(js_variant_size()), '\0');
    js_variant_text(text.data(), static_cast<int>(text.size()));
    text.resize(std::strlen(text.c_str()));
    rules variant = faithful_rules;
    std::string problem;
    std::size_t start = 0;
    while (problem.empty() && start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        problem = variant::set_rule(variant, std::string_view(text).substr(start, end - start));
        start = end + 1;
    }
    if (problem.empty()) {
        problem = variant::check_rules(variant);
    }
    if (!problem.empty()) {
        variant = faithful_rules;
    }
    js_variant_shown(variant::describe_rules(variant).c_str(), problem.c_str(), variant.slots);
    return variant;
}

} // namespace

// The explorer page's program: the faithful simulation, watched through controls, charts and an
// inspector that only read it. Runs follow one another as the page asks for new seeds.
int main() {
    describe_to_page();
    show_legend();
    static explorer::Model model;
    static explorer::Pacing pacing;
    static explorer_page::PageView view(model, pacing);
    static platform::Context context;
    static const rules variant = address_variant();
    view.set_variant(variant);
    static explorer::Moments moments(model, explorer::page_checkpoint_budget);
    view.set_moments(&moments);
    std::uint16_t seed = start_seed();
    // Only the first run opens at the frame of the address; later runs start from their first.
    auto start_frame = static_cast<std::int64_t>(js_start_frame());
    for (;;) {
        view.start_run(seed);
        js_run_started(seed);
        explorer::run_once(moments, pacing, view, seed, context, start_frame, variant);
        start_frame = 0;
        // The page has no way out but closing it: every run ends with a new one.
        seed = pacing.next_seed().value_or(static_cast<std::uint16_t>(seed + 1));
    }
}

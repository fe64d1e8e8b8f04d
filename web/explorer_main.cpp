#include "web/explorer_view.h"

#include "explorer/model.h"
#include "explorer/pacing.h"
#include "explorer/session.h"
#include "organism/organism.h"
#include "platform/canvas_palette.h"
#include "platform/context.h"
#include "platform/graphics.h"
#include "platform/headless_backend.h"

#include <emscripten.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// The page side lives in explorer_page.js (Module.explorerUi); these only hand over.
// clang-format off
EM_JS(int, js_start_seed, (), { return Module.explorerUi.startSeed(); });
EM_JS(void, js_run_started, (int seed), { Module.explorerUi.runStarted(seed); });
EM_JS(void, js_show_legend, (int trait, const void* rgba, int width, int height), {
    Module.explorerUi.legend(trait, new Uint8ClampedArray(HEAPU8.buffer, rgba,
                                                          width * height * 4), width, height);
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

} // namespace

// The explorer page's program: the faithful simulation, watched through controls, charts and an
// inspector that only read it. Runs follow one another as the page asks for new seeds.
int main() {
    show_legend();
    static explorer::Model model;
    static explorer::Pacing pacing;
    static explorer_page::PageView view(model, pacing);
    static platform::Context context;
    auto seed = static_cast<std::uint16_t>(js_start_seed());
    for (;;) {
        view.start_run(seed);
        js_run_started(seed);
        explorer::run_once(model, pacing, view, seed, context);
        // The page has no way out but closing it: every run ends with a new one.
        seed = pacing.next_seed().value_or(static_cast<std::uint16_t>(seed + 1));
    }
}

#pragma once

#include "organism/organism.h"

#include "platform/call_log.h"
#include "platform/context.h"
#include "platform/generator.h"
#include "platform/graphics.h"
#include "platform/headless_backend.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Shared fixtures for the unit tests: a started headless screen that records every platform
// call as its call-log line, organism records built field by field, and seeds picked for the
// draws a test needs.
namespace recording {

class CallRecorder final : public platform::CallObserver {
  public:
    void on_call(const platform::Call& call) override {
        lines.push_back(platform::CallLog::format(call));
    }
    std::vector<std::string> lines;
};

// A headless screen, started and bound to the test's thread for the object's lifetime. Calls
// are recorded from the end of initgraph on.
class Recording {
  public:
    Recording() {
        context_.backend = &backend_;
        context_.observer = &recorder_;
        platform::initgraph(nullptr, nullptr, "c:\\tc\\bgi");
        recorder_.lines.clear();
    }

    // Seeds the generator without recording the call.
    void seed(std::uint32_t seed) {
        context_.observer = nullptr;
        platform::srand(seed);
        context_.observer = &recorder_;
    }

    // The calls since the last take(), in order.
    std::vector<std::string> take() {
        std::vector<std::string> taken;
        taken.swap(recorder_.lines);
        return taken;
    }
    const std::vector<std::string>& lines() const { return recorder_.lines; }

    // The recorded "random N V" lines only.
    std::vector<std::string> draws() const {
        std::vector<std::string> found;
        for (const std::string& line : recorder_.lines) {
            if (line.rfind("random ", 0) == 0) {
                found.push_back(line);
            }
        }
        return found;
    }

    const platform::Screen& screen() const { return context_.screen; }
    platform::HeadlessBackend& backend() { return backend_; }
    platform::Context& context() { return context_; }

  private:
    platform::HeadlessBackend backend_{0};
    platform::Context context_;
    CallRecorder recorder_;
    platform::ContextBinding binding_{context_};
};

using Traits = std::array<std::int16_t, 4>;

// A record filled the way the program fills one: initiate, then all four trait entries.
inline organism make_organism(std::int16_t color, std::int16_t x, std::int16_t y,
                              std::int16_t xchange, std::int16_t ychange, std::int16_t size,
                              Traits traits = {0, 0, 0, 0}, std::int16_t exist = 1) {
    organism o{};
    o.initiate(color, x, y, xchange, ychange, size, exist);
    for (std::int16_t h = 0; h < 4; ++h) {
        if (traits[h] == 1) {
            o.settrait(h);
        } else {
            o.unsettrait(h);
        }
    }
    return o;
}

// What random(bounds[0]), random(bounds[1]), ... return in turn right after srand(seed).
inline std::vector<std::int16_t> draws_after(std::uint32_t seed,
                                             const std::vector<std::int16_t>& bounds) {
    platform::Context scratch;
    platform::ContextBinding binding(scratch);
    platform::srand(seed);
    std::vector<std::int16_t> draws;
    for (std::int16_t bound : bounds) {
        draws.push_back(platform::random(bound));
    }
    return draws;
}

// The smallest seed whose first draws with these bounds satisfy `accept`.
template <typename Accept>
std::uint32_t first_seed(const std::vector<std::int16_t>& bounds, Accept accept) {
    for (std::uint32_t seed = 0;; ++seed) {
        if (accept(draws_after(seed, bounds))) {
            return seed;
        }
    }
}

// The seed whose first draw of random(bound) is `wanted`.
inline std::uint32_t seed_for_draw(std::int16_t bound, std::int16_t wanted) {
    return first_seed({bound},
                      [wanted](const std::vector<std::int16_t>& d) { return d[0] == wanted; });
}

} // namespace recording

// organisms-window-probe SEED [LOG]: the program in its real window, with the time of day
// replaced by SEED so that a test can choose a run (one whose first contest ends early, say).
// Writes the call log to LOG when given, in the lab's format, and announces on standard output
// each wait of a second or more (the survivor screen) as it begins.
#include "platform/call_log.h"
#include "platform/context.h"
#include "platform/sdl_backend.h"
#include "sim/simulation.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// The window as it is, but with a fixed clock: the seed is what randomize() reads.
class SeededWindow final : public platform::Backend {
  public:
    explicit SeededWindow(std::int64_t seed) : seed_(seed) {}

    bool open_screen() override { return window_.open_screen(); }
    void close_screen() override { window_.close_screen(); }
    void wait(const platform::Screen& screen, bool screen_changed,
              std::uint32_t milliseconds) override {
        if (milliseconds >= 1000) {
            std::printf("waiting %u ms\n", static_cast<unsigned>(milliseconds));
            std::fflush(stdout);
        }
        window_.wait(screen, screen_changed, milliseconds);
    }
    bool key_waiting() override { return window_.key_waiting(); }
    std::int64_t seconds_now() override { return seed_; }

  private:
    platform::SdlBackend window_;
    std::int64_t seed_;
};

int usage() {
    std::fputs("usage: organisms-window-probe SEED [LOG]   (SEED 0 to 65535)\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        return usage();
    }
    unsigned seed = 0;
    const char* end = argv[1] + std::strlen(argv[1]);
    const auto [parsed_to, error] = std::from_chars(argv[1], end, seed);
    if (error != std::errc() || parsed_to != end || seed > 65535) {
        return usage();
    }
    std::FILE* log = nullptr;
    if (argc == 3 && (log = std::fopen(argv[2], "w")) == nullptr) {
        std::fprintf(stderr, "organisms-window-probe: cannot write %s\n", argv[2]);
        return 2;
    }

    SeededWindow backend(seed);
    platform::Context context;
    context.backend = &backend;
    std::optional<platform::CallLog> call_log;
    if (log != nullptr) {
        call_log.emplace(log);
        context.observer = &*call_log;
    }
    {
        platform::ContextBinding binding(context);
        run_simulation(nullptr);
    }
    if (log != nullptr) {
        std::fclose(log);
    }
    return 0;
}

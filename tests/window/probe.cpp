// organisms-window-probe SEED [LOG]: the program in its real window, with the time of day
// replaced by SEED so that a test can choose a run (one whose first contest ends early, say).
// Writes the call log to LOG when given, in the lab's format, and announces on standard output
// each wait of a second or more (the survivor screen) as it begins.
// organisms-window-probe --hold-at FRAME SEED: the same run, held still once FRAME is drawn (the
// screen the lab's --frames FRAME --png ends on) and announced as "holding at frame FRAME",
// until a key ends it there.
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
    SeededWindow(std::int64_t seed, unsigned hold_at) : seed_(seed), hold_at_(hold_at) {}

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
    bool key_waiting() override {
        if (hold_at_ == 0 || ++frames_ != hold_at_) {
            return window_.key_waiting();
        }
        const platform::Screen& screen = platform::current_context().screen;
        window_.wait(screen, true, 0);
        std::printf("holding at frame %u\n", hold_at_);
        std::fflush(stdout);
        while (!window_.key_waiting()) {
            window_.wait(screen, false, 20);
        }
        return true;
    }
    std::int64_t seconds_now() override { return seed_; }

  private:
    platform::SdlBackend window_;
    std::int64_t seed_;
    unsigned hold_at_;
    unsigned frames_ = 0;
};

int usage() {
    std::fputs("usage: organisms-window-probe SEED [LOG]   (SEED 0 to 65535)\n"
               "       organisms-window-probe --hold-at FRAME SEED\n",
               stderr);
    return 2;
}

bool parse_number(const char* text, unsigned limit, unsigned& number) {
    const char* end = text + std::strlen(text);
    const auto [parsed_to, error] = std::from_chars(text, end, number);
    return error == std::errc() && parsed_to == end && number <= limit;
}

} // namespace

int main(int argc, char** argv) {
    unsigned hold_at = 0;
    if (argc == 4 && std::strcmp(argv[1], "--hold-at") == 0) {
        if (!parse_number(argv[2], 1000000, hold_at) || hold_at == 0) {
            return usage();
        }
        argv += 2;
        argc -= 2;
    }
    unsigned seed = 0;
    if (argc < 2 || argc > 3 || !parse_number(argv[1], 65535, seed) ||
        (hold_at != 0 && argc == 3)) {
        return usage();
    }
    std::FILE* log = nullptr;
    if (argc == 3 && (log = std::fopen(argv[2], "w")) == nullptr) {
        std::fprintf(stderr, "organisms-window-probe: cannot write %s\n", argv[2]);
        return 2;
    }

    SeededWindow backend(seed, hold_at);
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

// Loaded into organisms-lab with LD_PRELOAD by the tests, to reach moments too short to hit from
// outside: every rename waits ORGANISMS_TEST_RENAME_DELAY_MS milliseconds first, and the
// ORGANISMS_TEST_SIGNAL_AT_RENAME-th rename (counted from 1) raises
// ORGANISMS_TEST_RENAME_SIGNAL (SIGTERM by default) just before it renames.
#include <dlfcn.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <ctime>

namespace {

long number_from(const char* name, long otherwise) {
    const char* text = std::getenv(name);
    return text != nullptr ? std::strtol(text, nullptr, 10) : otherwise;
}

std::atomic<long> renames{0};

} // namespace

extern "C" int rename(const char* from, const char* to) {
    using Rename = int (*)(const char*, const char*);
    static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    if (const long delay = number_from("ORGANISMS_TEST_RENAME_DELAY_MS", 0); delay > 0) {
        const timespec pause{delay / 1000, (delay % 1000) * 1000000};
        nanosleep(&pause, nullptr);
    }
    if (renames.fetch_add(1) + 1 == number_from("ORGANISMS_TEST_SIGNAL_AT_RENAME", 0)) {
        std::raise(static_cast<int>(number_from("ORGANISMS_TEST_RENAME_SIGNAL", SIGTERM)));
    }
    return real(from, to);
}

// Preloaded into a program (LD_PRELOAD), writes the monotonic time in nanoseconds of every
// present, one line each, to the file named by PRESENT_CLOCK_LOG. A present is a call of
// SDL_RenderPresent, SDL_UpdateWindowSurface or SDL_UpdateWindowSurfaceRects, whichever way the
// program shows its picture. This times the frames of the real program from outside, with no
// option or output of its own; the cost is one clock read and one write per present.
// With PRESENT_CLOCK_TIME=SECONDS, time() answers SECONDS, so that the program's run (seeded
// from the time of day) is a known one.
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>

struct SDL_Renderer;
struct SDL_Window;
struct SDL_Rect;

namespace {

int log_descriptor = -1;
bool time_fixed = false;
long long fixed_time = 0;

template <typename Function> Function* next_definition(const char* name) {
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

void stamp() {
    if (log_descriptor < 0) {
        return;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[32];
    char* end = std::to_chars(line, line + 30,
                              static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec)
                    .ptr;
    *end++ = '\n';
    [[maybe_unused]] const ssize_t written = write(log_descriptor, line, end - line);
}

__attribute__((constructor)) void open_log() {
    if (const char* path = std::getenv("PRESENT_CLOCK_LOG")) {
        log_descriptor = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    if (const char* seconds = std::getenv("PRESENT_CLOCK_TIME")) {
        time_fixed = true;
        fixed_time = std::strtoll(seconds, nullptr, 10);
    }
}

} // namespace

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer) {
    static auto* real = next_definition<void(SDL_Renderer*)>("SDL_RenderPresent");
    real(renderer);
    stamp();
}

extern "C" int SDL_UpdateWindowSurface(SDL_Window* window) {
    static auto* real = next_definition<int(SDL_Window*)>("SDL_UpdateWindowSurface");
    const int result = real(window);
    stamp();
    return result;
}

extern "C" int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count) {
    static auto* real =
        next_definition<int(SDL_Window*, const SDL_Rect*, int)>("SDL_UpdateWindowSurfaceRects");
    const int result = real(window, rects, count);
    stamp();
    return result;
}

extern "C" time_t time(time_t* result) {
    static auto* real = next_definition<time_t(time_t*)>("time");
    if (!time_fixed) {
        return real(result);
    }
    if (result != nullptr) {
        *result = static_cast<time_t>(fixed_time);
    }
    return static_cast<time_t>(fixed_time);
}

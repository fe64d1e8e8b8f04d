// Preloaded into a program (LD_PRELOAD), writes the monotonic time in nanoseconds of every
// SDL_RenderPresent, one line each, to the file named by PRESENT_CLOCK_LOG. This times the
// frames of the real program from outside, with no option or output of its own; the cost is
// one clock read and one write per present.
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>

struct SDL_Renderer;

namespace {

int log_descriptor = -1;
void (*real_present)(SDL_Renderer*) = nullptr;

__attribute__((constructor)) void open_log() {
    if (const char* path = std::getenv("PRESENT_CLOCK_LOG")) {
        log_descriptor = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    real_present = reinterpret_cast<void (*)(SDL_Renderer*)>(dlsym(RTLD_NEXT, "SDL_RenderPresent"));
}

} // namespace

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer) {
    real_present(renderer);
    if (log_descriptor >= 0) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        char line[32];
        char* end = std::to_chars(line, line + 30,
                                  static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec)
                        .ptr;
        *end++ = '\n';
        [[maybe_unused]] const ssize_t written = write(log_descriptor, line, end - line);
    }
}

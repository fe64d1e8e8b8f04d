#include "sim/simulation.h"

#include "platform/context.h"
#include "platform/sdl_backend.h"

// Arguments are ignored: the program has no command line.
int main() {
    platform::SdlBackend backend;
    platform::Context context;
    context.backend = &backend;
    platform::ContextBinding binding(context);
    run_simulation(nullptr);
    return 0;
}

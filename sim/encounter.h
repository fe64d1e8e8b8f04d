#pragma once

#include "sim/simulation.h"

// Everything between organism i and every other living organism, in slot order: flight, fights
// and matings with their litters. Runs right after i's organism step.
void encounter(organism* aaa, std::int16_t i, const simulation_observer* observer);

#pragma once

#include "explorer/model.h"

#include <string>
#include <vector>

// What the inspector says of an organism, in the words a person uses, for the desktop panel
// and the page alike: one row per fact, its label and its value.
namespace explorer {

struct InspectorRow {
    std::string label; // "Fertile"
    std::string value; // "no, fertile again in 33 frames"
};

// The rows for `life`, with `shown` its record (the living one, or the last one seen).
std::vector<InspectorRow> inspector_rows(const Model& model, const lineage::Life& life,
                                         const organism& shown);

// "yes", or when it will be fertile again: the countdown takes one frame more than its turns.
std::string fertility_words(const organism& shown);

} // namespace explorer

/*
 * Builds label and value pairs for one organism from two sources: `shown`, its record, gives size,
 * colour, traits and fertility, while `life` gives ancestry, birth and death. The model is asked
 * only for the age and for the killer's slot. Small helpers format the numbers, and nothing here
 * changes the model.
 */
#include "explorer/organism_rows.h"

#include "organism/traits.h"
#include "platform/screen.h"

#include <algorithm>

namespace explorer {

namespace {

std::string number(std::int64_t value) {
    return std::to_string(value);
}

std::string frames(std::int64_t count) {
    return number(count) + (count == 1 ? " frame" : " frames");
}

// The slot is added only when the model finds a life for the id; otherwise the text is the bare
// number, such as "#12".
std::string who(const Model& model, std::int64_t id) {
    const lineage::Life* life = model.find(id);
    return "#" + number(id) + (life != nullptr ? " (slot " + number(life->slot) + ")" : "");
}

} // namespace

// A countdown of 32 gives "33 frames"; zero or a negative one gives "1 frame".
std::string fertility_words(const organism& shown) {
    if (shown.fertile == 1) {
        return "yes";
    }
    return "no, fertile again in " + frames(std::max<std::int64_t>(0, shown.turns) + 1);
}

std::vector<InspectorRow> inspector_rows(const Model& model, const lineage::Life& life,
                                         const organism& shown) {
    std::string traits;
    for (int h = 0; h < trait_count; ++h) {
        if (shown.trait[h] == 1) {
            traits += (traits.empty() ? "" : ", ") + number(h) + " " + trait_descriptions[h].mark +
                      " (" + trait_descriptions[h].effect + ")";
        }
    }
    // The clamp keeps the palette lookup in range, while the row still prints the unclamped
    // number.
    const int colour = std::clamp<int>(shown.color, 0, platform::palette_size - 1);
    std::vector<InspectorRow> rows = {
        {"Organism", "#" + number(life.id) + (life.living() ? "" : " (dead)")},
        {"Slot", number(life.slot)},
        {"Size", number(shown.size)},
        {"Colour", std::string(platform::palette_names[static_cast<std::size_t>(colour)]) + " (" +
                       number(shown.color) + ")"},
        {"Traits", traits.empty() ? "none" : traits},
        {"Fertile", fertility_words(shown)},
        {"Age", frames(model.age(life)) + " (born in frame " + number(life.born_frame) + ")"},
        {"Generation", number(life.generation)},
        {"Parents", life.parent_a == lineage::no_id
                        ? "none: a founder"
                        : "#" + number(life.parent_a) + " and #" + number(life.parent_b)},
        {"Children so far", number(life.children)},
        {"Founder", "slot " + number(life.founder)},
    };
    // The killer and the frame of death are read only once the life has ended.
    if (!life.living()) {
        rows.push_back(
            {"Killed", "in frame " + number(life.died_frame) + " by " + who(model, life.killer)});
    }
    return rows;
}

} // namespace explorer

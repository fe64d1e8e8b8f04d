/*
 * Adds contests and partial studies into StudyTotals by walking the table in the header, so
 * neither form of add names a table member. One folds in a contest and lets each table line's
 * condition decide whether it counts; the other merges another total, where the member's type
 * picks the add_to overload. A compile-time size check ties the table to the struct, so the two
 * must change together.
 */
#include "lab/study_totals.h"

namespace lab {

namespace {

void add_to(std::int64_t& sum, std::int64_t part) {
    sum += part;
}

template <std::size_t n>
void add_to(std::array<std::int64_t, n>& sum, const std::array<std::int64_t, n>& part) {
    for (std::size_t index = 0; index < n; ++index) {
        sum[index] += part[index];
    }
}

void add_to(Histogram& sum, const Histogram& part) {
    for (const auto& [value, times] : part) {
        sum[value] += times;
    }
}

void add_to(SelectionTotals& sum, const SelectionTotals& part) {
    add_selection(sum, part);
}

void add_to(ControlTotals& sum, const ControlTotals& part) {
    sum.add(part);
}

constexpr std::size_t aligned(std::size_t offset, std::size_t alignment) {
    return (offset + alignment - 1) / alignment * alignment;
}

// The size of StudyTotals were its members the parameters and then the table's, in order.
constexpr std::size_t size_of_parameters_and_table() {
    std::size_t end = 0;
    const auto place = [&end](std::size_t size, std::size_t alignment) {
        end = aligned(end, alignment) + size;
    };
    // Follows the struct's layout rule: the two 16-bit seeds end at 4, and where 64-bit integers
    // align to 8, frames starts at aligned(4, 8) = 8 and ends at 16.
    place(sizeof(std::uint16_t), alignof(std::uint16_t)); // first_seed
    place(sizeof(std::uint16_t), alignof(std::uint16_t)); // last_seed
    place(sizeof(std::int64_t), alignof(std::int64_t));   // frames
    place(sizeof(std::int64_t), alignof(std::int64_t));   // seeds
    place(sizeof(rules), alignof(rules));                 // variant
    std::apply(
        [&](const auto&... field) {
            (place(sizeof(typename std::remove_cvref_t<decltype(field)>::Type),
                   alignof(typename std::remove_cvref_t<decltype(field)>::Type)),
             ...);
        },
        study_total_fields);
    return aligned(end, alignof(StudyTotals));
}

// A member left out of the table would never be added, merged, written or read back.
static_assert(size_of_parameters_and_table() == sizeof(StudyTotals),
              "every member of StudyTotals after the parameters is a line of study_total_fields");

bool counts(Counted counted, const ContestRecord& contest) {
    switch (counted) {
    case Counted::unfinished: return !contest.finished;
    case Counted::finished: return contest.finished;
    case Counted::with_survivor: return contest.finished && contest.has_survivor;
    // These totals have a null count function, and the false here keeps add from calling it.
    case Counted::runs: return false;
    }
    return false;
}

} // namespace

void StudyTotals::add(const ContestRecord& contest) {
    for_each_total([&](const auto& field) {
        if (counts(field.counted, contest)) {
            field.count(this->*field.member, contest);
        }
    });
}

void StudyTotals::add(const StudyTotals& part) {
    // Only the end of the seed range moves; first_seed, frames and variant stay as they are, so
    // parts must be added in ascending seed order.
    last_seed = part.last_seed;
    seeds += part.seeds;
    for_each_total([&](const auto& field) { add_to(this->*field.member, part.*field.member); });
}

std::int64_t StudyTotals::finished() const {
    std::int64_t count = 0;
    // Each finished contest adds one to a single length, so the counts sum to the finished
    // contests: {300: 2, 450: 1} gives 3.
    for (const auto& entry : lengths) {
        count += entry.second;
    }
    return count;
}

} // namespace lab

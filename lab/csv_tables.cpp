/*
 * Turns contests, frames, life events and organism tables into comma-separated lines on a stream
 * the caller has opened and still owns. Each row writer fills a RowBuffer field by field, in
 * column order, and ends with write_line, which sends the line out and empties the buffer. The
 * header is a separate call, to be made once before the rows, and its names have to follow the
 * order in which the matching writer adds its fields. A value that does not apply still takes its
 * column, left empty, so later columns never shift.
 */
#include "lab/csv_tables.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>

namespace lab {

namespace {

// Rows are built in a buffer and written at once: a long run writes millions of them.
class RowBuffer {
  public:
    void number(std::int64_t value) {
        comma();
        cursor_ = std::to_chars(cursor_, line_ + sizeof line_, value).ptr;
    }
    // The value is evaluated even when absent and then dropped, so callers may pass a field that
    // means nothing in that case. The comma is still written: 5, absent, 7 gives "5,,7".
    void optional_number(bool present, std::int64_t value) {
        if (present) {
            number(value);
        } else {
            comma();
        }
    }
    // Copies the characters as they are, with no quoting or escaping, so a field that holds a
    // comma must arrive already in quotes.
    void text(const char* begin, std::size_t length) {
        comma();
        for (std::size_t c = 0; c < length; ++c) {
            *cursor_++ = begin[c];
        }
    }
    void write_line(std::FILE* file) {
        *cursor_++ = '\n';
        // One thread writes each file: stdio's lock per call would cost more than the row.
        fwrite_unlocked(line_, 1, static_cast<std::size_t>(cursor_ - line_), file);
        // Starting over here lets one buffer serve many rows, as in write_table_rows.
        cursor_ = line_;
        first_ = true;
    }

  private:
    // Goes before each field, so a row has no trailing comma; the first field of a row only clears
    // the flag.
    void comma() {
        if (!first_) {
            *cursor_++ = ',';
        }
        first_ = false;
    }

    // A whole row, newline included, has to fit here. A 64-bit number takes at most 20 characters
    // plus its comma, which matters when columns are added.
    char line_[512];
    char* cursor_ = line_;
    bool first_ = true;
};

} // namespace

void write_header(std::FILE* file, const char* header) {
    std::fputs(header, file);
    std::fputc('\n', file);
}

// Writes one row per slot, empty slots too, since exist is itself a column; a table of N slots
// adds N lines for the frame.
void write_table_rows(std::FILE* file, std::int64_t contest, std::int64_t frame,
                      const organism* aaa, std::int16_t slots) {
    RowBuffer row;
    for (std::int16_t slot = 0; slot < slots; ++slot) {
        const organism& o = aaa[slot];
        for (const std::int64_t field :
             {contest, frame, std::int64_t{slot}, std::int64_t{o.color}, std::int64_t{o.x},
              std::int64_t{o.y}, std::int64_t{o.xchange}, std::int64_t{o.ychange},
              std::int64_t{o.size}, std::int64_t{o.exist}, std::int64_t{o.fertile}}) {
            row.number(field);
        }
        for (int h = 0; h < trait_count; ++h) {
            row.number(o.trait[h]);
        }
        row.number(o.turns);
        row.write_line(file);
    }
}

void write_contest_row(std::FILE* file, std::uint16_t seed, const ContestRecord& contest) {
    RowBuffer row;
    for (const std::int64_t field : {std::int64_t{seed}, contest.contest, contest.first_frame,
                                     contest.frames, std::int64_t{contest.finished ? 1 : 0},
                                     contest.births, contest.deaths, contest.peak_population}) {
        row.number(field);
    }
    // Survivor columns stay empty where there is nothing to say, which pandas reads as missing.
    row.optional_number(contest.finished, contest.has_survivor ? 1 : 0);
    // An unfinished contest leaves even the has-survivor column empty, while a finished one
    // without a survivor writes 0 there and leaves the columns after it empty.
    const bool has = contest.has_survivor;
    const OrganismTraits& survivor = contest.survivor;
    row.optional_number(has, survivor.size);
    row.optional_number(has, survivor.color);
    for (int h = 0; h < trait_count; ++h) {
        row.optional_number(has, survivor.trait[h] ? 1 : 0);
    }
    row.optional_number(has, survivor.founder ? 1 : 0);
    row.optional_number(has, survivor.id);
    row.optional_number(has, survivor.generation);
    row.optional_number(has, survivor.founder_slot);
    row.write_line(file);
}

void write_event_row(std::FILE* file, LifeEvent event, std::int64_t frame,
                     const lineage::Life& life) {
    static constexpr std::string_view names[] = {"founder", "birth", "death"};
    // The event's numeric value is the index, so the names must stay in the order of LifeEvent's
    // values.
    const std::string_view name = names[static_cast<int>(event)];
    const bool birth = event == LifeEvent::birth;
    const bool death = event == LifeEvent::death;
    RowBuffer row;
    row.number(life.contest);
    row.number(frame);
    row.text(name.data(), name.size());
    row.number(life.id);
    row.number(life.slot);
    // Parents appear only on birth rows and the killer only on death rows, each empty if its id is
    // no_id. The columns after them describe the organism as it was born, on death rows too.
    row.optional_number(birth && life.parent_a != lineage::no_id, life.parent_a);
    row.optional_number(birth && life.parent_b != lineage::no_id, life.parent_b);
    row.optional_number(death && life.killer != lineage::no_id, life.killer);
    for (const std::int64_t field :
         {std::int64_t{life.generation}, std::int64_t{life.founder},
          std::int64_t{life.at_birth.size}, std::int64_t{life.at_birth.color}}) {
        row.number(field);
    }
    for (int h = 0; h < trait_count; ++h) {
        row.number(life.at_birth.trait[h]);
    }
    row.write_line(file);
}

void write_phylogeny_row(std::FILE* file, const lineage::Life& life,
                         std::int64_t destruction_time) {
    RowBuffer row;
    row.number(life.id);
    // A list of two holds a comma, so that field is quoted.
    char ancestors[64] = "[NONE]";
    // The length of "[NONE]", kept when neither parent is known.
    int length = 6;
    if (life.parent_a != lineage::no_id && life.parent_b != lineage::no_id) {
        // Parents 12 and 15 give "[12, 15]" with the quotes as part of the field. Two ids of 20
        // characters, the punctuation and the terminator still fit in 64 bytes.
        length = std::snprintf(ancestors, sizeof ancestors, "\"[%lld, %lld]\"",
                               static_cast<long long>(life.parent_a),
                               static_cast<long long>(life.parent_b));
    } else if (life.parent_a != lineage::no_id || life.parent_b != lineage::no_id) {
        // One id is no_id here, and max picks the other, which relies on no_id being lower than
        // any real id.
        length = std::snprintf(ancestors, sizeof ancestors, "[%lld]",
                               static_cast<long long>(std::max(life.parent_a, life.parent_b)));
    }
    row.text(ancestors, static_cast<std::size_t>(length));
    row.number(life.born_frame);
    // For the time too, no_id stands for none and leaves the column empty.
    row.optional_number(destruction_time != lineage::no_id, destruction_time);
    for (const std::int64_t field :
         {std::int64_t{life.generation}, std::int64_t{life.founder}, life.contest}) {
        row.number(field);
    }
    for (int h = 0; h < trait_count; ++h) {
        row.number(life.at_birth.trait[h]);
    }
    row.write_line(file);
}

void write_frame_row(std::FILE* file, const FrameRow& frame) {
    RowBuffer row;
    for (const std::int64_t field : {std::int64_t{frame.seed}, frame.frame, frame.contest,
                                     frame.living.population, frame.births, frame.deaths}) {
        row.number(field);
    }
    // The mean size stays empty when no one is alive.
    if (frame.living.population > 0) {
        // Three decimals: a size sum of 10 over 3 living gives 3.333.
        char mean[32];
        const int length = std::snprintf(mean, sizeof mean, "%.3f",
                                         static_cast<double>(frame.size_sum) /
                                             static_cast<double>(frame.living.population));
        row.text(mean, static_cast<std::size_t>(length));
    } else {
        row.text("", 0);
    }
    for (const std::int64_t carriers : frame.living.carriers) {
        row.number(carriers);
    }
    row.write_line(file);
}

} // namespace lab

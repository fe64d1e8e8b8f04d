#pragma once

#include "lab/study_run.h"
#include "lineage/lineage.h"
#include "organism/organism.h"
#include "sim/simulation.h"

#include <cstdint>
#include <cstdio>

namespace lab {

// The lab's CSV files, each a header line and its rows: where a column is added, both change.

// run --table: every slot after every normal frame.
inline constexpr const char* table_header =
    "contest,frame,slot,color,x,y,xchange,ychange,size,exist,fertile,trait0,trait1,trait2,trait3,"
    "turns";
void write_table_rows(std::FILE* file, std::int64_t contest, std::int64_t frame,
                      const organism* aaa, std::int16_t slots);

// study's contests.csv: one row per contest of each seed.
inline constexpr const char* contests_header =
    "seed,contest,first_frame,frames,finished,births,deaths,peak_population,survivors,"
    "survivor_size,survivor_color,survivor_trait0,survivor_trait1,survivor_trait2,"
    "survivor_trait3,survivor_founder,survivor_id,survivor_generation,survivor_founder_slot";
void write_contest_row(std::FILE* file, std::uint16_t seed, const ContestRecord& contest);

// study's frames.csv: one row per seed and normal frame.
inline constexpr const char* frames_header =
    "seed,frame,contest,population,births,deaths,mean_size,trait0,trait1,trait2,trait3";
struct FrameRow {
    std::uint16_t seed = 0;
    std::int64_t frame = 0;
    std::int64_t contest = 0;
    std::int64_t births = 0;
    std::int64_t deaths = 0;
    std::int64_t size_sum = 0; // of the living, for their mean size
    LivingTotals living;
};
void write_frame_row(std::FILE* file, const FrameRow& row);

// run --events: one row per founder seeded, child born and organism killed.
inline constexpr const char* events_header =
    "contest,frame,event,id,slot,parent_a,parent_b,killer,generation,founder,size,color,trait0,"
    "trait1,trait2,trait3";
// A birth names the parents, a death the killer; the other columns stay empty, as do a
// founder's.
enum class LifeEvent { founder, birth, death };
void write_event_row(std::FILE* file, LifeEvent event, std::int64_t frame,
                     const lineage::Life& life);

// run --phylogeny: one row per organism, in the artificial-life community's phylogeny form.
inline constexpr const char* phylogeny_header =
    "id,ancestor_list,origin_time,destruction_time,generation,founder_slot,contest,trait0,trait1,"
    "trait2,trait3";
// destruction_time stays empty while the organism lives (no_id). Founders' ancestors are
// [NONE].
void write_phylogeny_row(std::FILE* file, const lineage::Life& life, std::int64_t destruction_time);

// A header line and its line end.
void write_header(std::FILE* file, const char* header);

} // namespace lab

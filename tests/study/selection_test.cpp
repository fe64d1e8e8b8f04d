#include "lab/selection.h"
#include "lab/study_summary.h"

#include "lineage/lineage.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// A hand-built run: a table and the events a simulation would report on it, given to a lineage
// tracker and a counter in the order the observer chain gives them.
class Stream {
  public:
    Stream() : counter_(tracker_) {}

    void seed(int founders) {
        for (organism& o : aaa_) {
            o = organism{};
        }
        for (int slot = 0; slot < founders; ++slot) {
            aaa_[slot].exist = 1;
            aaa_[slot].fertile = 1;
        }
        tracker_.contest_seeded(aaa_);
        counter_.contest_seeded(aaa_);
    }
    // A child carrying the given traits in slot k; mating makes the parents infertile.
    void birth(std::int16_t k, std::int16_t i, std::int16_t j, std::array<bool, 4> traits = {}) {
        organism child{};
        child.exist = 1;
        child.turns = 35;
        for (int h = 0; h < 4; ++h) {
            child.trait[h] = traits[h] ? 1 : 0;
        }
        aaa_[k] = child;
        for (std::int16_t parent : {i, j}) {
            aaa_[parent].fertile = 0;
            aaa_[parent].turns = 35;
        }
        tracker_.born(k, i, j, child);
        counter_.born(k);
    }
    void death(std::int16_t slot, std::int16_t killer) {
        aaa_[slot].exist = 0;
        tracker_.died(slot, killer);
        counter_.died(slot);
    }
    void frame() {
        counter_.frame_done(aaa_);
        tracker_.frame_done();
    }
    void make_fertile(std::int16_t slot) {
        aaa_[slot].fertile = 1;
        aaa_[slot].turns = 0;
    }
    const lab::SelectionTotals& end() {
        counter_.run_ended();
        return counter_.totals();
    }

  private:
    organism aaa_[slot_count]{};
    lineage::Tracker tracker_{false};
    lab::SelectionCounter counter_;
};

struct Expected {
    std::int64_t life_frames, fertile_frames, deaths, children, ended_lives, ended_children,
        censored_lives, living_at_end;
};

void expect_group(const lab::GroupTotals& got, const Expected& want, const char* what) {
    EXPECT_EQ(got.life_frames, want.life_frames) << what;
    EXPECT_EQ(got.fertile_frames, want.fertile_frames) << what;
    EXPECT_EQ(got.deaths, want.deaths) << what;
    EXPECT_EQ(got.children, want.children) << what;
    EXPECT_EQ(got.ended_lives, want.ended_lives) << what;
    EXPECT_EQ(got.ended_children, want.ended_children) << what;
    EXPECT_EQ(got.censored_lives, want.censored_lives) << what;
    EXPECT_EQ(got.living_at_end, want.living_at_end) << what;
}

// Three founders; founders 0 and 1 have a child with trait 0 in frame 2, founder 2 is killed in
// frame 3 and the run stops after it.
TEST(SelectionCounter, CountsFramesEventsAndCensoredLivesByGroup) {
    Stream run;
    run.seed(3);
    run.frame();
    run.birth(3, 0, 1, {true, false, false, false});
    run.frame();
    run.death(2, 1);
    run.frame();
    const lab::SelectionTotals& totals = run.end();
    // Frames 1 and 2 begin with three fertile founders; frame 3 with the child and the two
    // parents, all infertile, and founder 2, fertile.
    for (int h = 0; h < trait_count; ++h) {
        expect_group(totals[h][lab::founders], {9, 7, 1, 2, 1, 0, 2, 2}, "founders");
    }
    expect_group(totals[0][lab::carriers], {1, 0, 0, 0, 0, 0, 1, 1}, "trait 0 carriers");
    expect_group(totals[0][lab::non_carriers], {0, 0, 0, 0, 0, 0, 0, 0}, "trait 0 non-carriers");
    // The child carries no other trait.
    expect_group(totals[1][lab::non_carriers], {1, 0, 0, 0, 0, 0, 1, 1}, "trait 1 non-carriers");
    expect_group(totals[1][lab::carriers], {0, 0, 0, 0, 0, 0, 0, 0}, "trait 1 carriers");
}

// The frame whose census shows the survivor screen is no frame of life, and the survivor's life
// ends there instead of being censored. A parent killed before it mates in the same frame keeps
// the children in its finished life, and a second kill of the dead counts no second death.
TEST(SelectionCounter, SurvivorScreenEndsLivesAndDeadParentsKeepTheirChildren) {
    Stream run;
    run.seed(2);
    run.frame();
    run.death(1, 0);
    run.birth(2, 1, 0, {false, false, true, false}); // the dead founder still mates in its pass
    run.death(1, 0);
    run.frame();
    run.death(0, 2); // as if it could: the child is left alone
    run.frame();
    run.seed(2); // the census found one alive: survivor screen, then the next contest
    run.frame();
    const lab::SelectionTotals& totals = run.end();
    // Trait 2: the child is its only carrier, alive from frame 3 and the survivor of contest 1.
    expect_group(totals[2][lab::carriers], {1, 0, 0, 0, 1, 0, 0, 0}, "trait 2 carriers");
    // Founders: frames 1 and 2 of two fertile founders, frame 3 of founder 0 (infertile), frame
    // 4 of two new founders. Founder 1 ended with one child, founder 0 with one; the new
    // founders are censored.
    expect_group(totals[2][lab::founders], {7, 6, 2, 2, 2, 2, 2, 2}, "founders");
    expect_group(totals[2][lab::non_carriers], {0, 0, 0, 0, 0, 0, 0, 0}, "trait 2 non-carriers");
}

// The crude table: carriers beside non-carriers for each trait, the founders once for all.
TEST(Summary, CrudeFiguresOfEachTraitAndTheFoundersOnce) {
    // Two runs. Trait 0 favoured, trait 1 disfavoured, the others alike in both groups.
    lab::StudyTotals totals;
    totals.seeds = 2;
    totals.frames = 100;
    for (int r = 0; r < 2; ++r) {
        lab::SelectionTotals run{};
        for (int h = 0; h < trait_count; ++h) {
            const bool favoured = h == 0;
            const bool alike = h > 1;
            lab::GroupTotals& without = run[h][lab::non_carriers];
            without.life_frames = 10000;
            without.fertile_frames = 5000;
            without.deaths = 50;
            without.children = 100;
            without.ended_lives = 500;
            without.ended_children = 150;
            without.living_at_end = alike ? 250 : favoured ? 150 : 350;
            lab::GroupTotals& with = run[h][lab::carriers];
            with = without;
            with.deaths = r == 0 ? 20 : 30;
            with.children = r == 0 ? 190 : 210;
            with.ended_children = alike ? 150 : favoured ? 300 : 50;
            with.living_at_end = alike ? 250 : favoured ? 350 : 150;
            run[h][lab::founders].deaths = 1; // never counted in the others' figures
        }
        lab::close_run(run);
        lab::add_selection(totals.selection, run);
    }
    const std::string text = lab::summary_text(totals);
    std::istringstream lines(text.substr(text.find("\ncrude figures:") + 1));
    for (std::string line; std::getline(lines, line) && !line.empty();) {
        EXPECT_LE(line.size(), 80U) << line;
    }
    // Carriers, then non-carriers: 50 deaths in 10,000 fertile frames against 100 (runs of 20 and
    // 30: 5.00 give or take 1.96), 400 children in 20,000 frames against 200, 0.6 children per
    // ended life against 0.3, 70 % of the living; the founders, once, had no children.
    for (const char* line :
         {"0 larger litters\n"
          "  deaths per 1,000 fertile frames   5.00 (3.04-6.96)      10.00 (10.00-10.00)\n"
          "  children per 1,000 frames alive   20.00 (18.04-21.96)   10.00 (10.00-10.00)\n"
          "  lifetime children                 0.600 (0.600-0.600)   0.300 (0.300-0.300)\n"
          "  share at the end, per cent        70.0 (70.0-70.0)\n",
          "founders, who start in an empty table and carry no trait\n"
          "  deaths per 1,000 fertile frames   0.00 (-)\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    }
    EXPECT_EQ(text.find("founders", text.find("founders, who") + 1), std::string::npos)
        << "the founders' figures once";
}

// Survivors of finished contests stay a descriptive line; a founder survivor counts among the
// survivors but never among the surviving children.
TEST(StudyTotals, FounderSurvivorsAreNoSurvivingChildren) {
    lab::StudyTotals totals;
    totals.seeds = 1;
    totals.frames = 1000;
    lab::ContestRecord founder_wins;
    founder_wins.finished = true;
    founder_wins.frames = 300;
    founder_wins.births = 4;
    founder_wins.births_with_trait = {2, 0, 0, 0};
    founder_wins.has_survivor = true;
    founder_wins.survivor.founder = true;
    founder_wins.survivor.founder_slot = 2;
    lab::ContestRecord child_wins = founder_wins;
    child_wins.survivor.founder = false;
    child_wins.survivor.trait = {true, false, false, false};
    child_wins.survivor.generation = 3;
    child_wins.survivor.founder_slot = 1;
    lab::ContestRecord running;
    running.frames = 400;
    totals.add(founder_wins);
    totals.add(child_wins);
    totals.add(running);
    EXPECT_EQ(totals.finished(), 2);
    EXPECT_EQ(totals.unfinished, 1);
    EXPECT_EQ(totals.survivors, 2);
    EXPECT_EQ(totals.founder_survivors, 1);
    EXPECT_EQ(totals.child_survivors_with_trait[0], 1);
    const std::string text = lab::summary_text(totals);
    EXPECT_NE(
        text.find("finished contests with a survivor: 100.0 % (2 of 2), of them founders: 1\n"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("0: 0.0 %, 1: 50.0 %, 2: 50.0 %, 3: 0.0 %\n"), std::string::npos) << text;
    EXPECT_NE(text.find("mean 1.5, median 1.5, 90th percentile 2.7, highest 3\n"),
              std::string::npos)
        << text;
    // Trait 0: 4 of 8 children, 1 of 2 survivors, 1 of the 1 surviving child.
    EXPECT_NE(
        text.find("0 larger litters    50.0 (21.5-78.5)    50.0 (9.5-90.5)     100.0 (20.7-100.0)"),
        std::string::npos)
        << text;
}

} // namespace

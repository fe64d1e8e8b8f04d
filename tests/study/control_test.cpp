#include "lab/control.h"
#include "lab/measures.h"
#include "lab/study_summary.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

constexpr lab::TraitMask shadows_of(lab::TraitMask traits) {
    return traits & ~lab::TraitMask{(1 << trait_count) - 1};
}

// A hand-built run given to a control counter in the observer's order: a table of organisms,
// births from named parent slots, deaths and frames.
class Stream {
  public:
    explicit Stream(std::uint16_t seed = 1) : counter_(seed) {}

    void seed(int founders) {
        for (organism& o : aaa_) {
            o = organism{};
        }
        for (int slot = 0; slot < founders; ++slot) {
            aaa_[slot].exist = 1;
            aaa_[slot].fertile = 1;
        }
        counter_.contest_seeded(aaa_);
    }
    // A child in slot k, carrying trait 0 when asked; mating makes the parents infertile.
    void birth(std::int16_t k, std::int16_t i, std::int16_t j, bool trait0 = false) {
        organism child{};
        child.exist = 1;
        child.turns = 35;
        child.trait[0] = trait0 ? 1 : 0;
        aaa_[k] = child;
        for (std::int16_t parent : {i, j}) {
            aaa_[parent].fertile = 0;
            aaa_[parent].turns = 35;
        }
        counter_.born(k, i, j, child);
    }
    void death(std::int16_t slot) {
        aaa_[slot].exist = 0;
        counter_.died(slot);
    }
    // Fertile from the next frame on.
    void make_fertile(std::int16_t slot) {
        aaa_[slot].fertile = 1;
        aaa_[slot].turns = 0;
    }
    void frame() { counter_.frame_done(aaa_); }
    void end_of_run() { counter_.end_of_run(aaa_); }

    lab::ControlCounter& counter() { return counter_; }
    const lab::ControlRun& run() const { return counter_.run(); }

  private:
    organism aaa_[slot_count] = {};
    lab::ControlCounter counter_;
};

// Each shadow is set with chance 1/8, 4/8 or 7/8 as neither, one or both parents carry it.
TEST(Shadows, FollowTheInheritanceWeights) {
    const lab::TraitMask all = ~lab::TraitMask{0};
    const struct {
        lab::TraitMask i, j;
        double chance;
    } cases[] = {{0, 0, 1.0 / 8}, {all, 0, 4.0 / 8}, {0, all, 4.0 / 8}, {all, all, 7.0 / 8}};
    std::mt19937_64 generator(7);
    constexpr int births = 20000;
    for (const auto& c : cases) {
        long long set = 0;
        lab::TraitMask real = 0;
        for (int n = 0; n < births; ++n) {
            const lab::TraitMask child = lab::inherit_shadows(c.i, c.j, generator);
            set += std::popcount(child);
            real |= child & ((1 << trait_count) - 1);
        }
        const double share = static_cast<double>(set) / (births * lab::shadow_count);
        EXPECT_NEAR(share, c.chance, 0.003) << c.i << " " << c.j; // about 4 standard errors
        EXPECT_EQ(real, 0u) << "the real traits are the simulation's own";
    }
}

// A child that took a dead parent's slot is what the next child of the litter inherits from: a
// shadow its sibling carries comes with chance 4/8, one it lacks with 1/8 (founders carry none).
TEST(Shadows, ComeFromTheSlotsOccupantAsTheBirthScanReadsIt) {
    long long sibling_has = 0, both = 0, sibling_lacks = 0, only_second = 0;
    for (std::uint16_t seed = 0; seed < 3000; ++seed) {
        Stream s(seed);
        s.seed(2);
        s.death(0);       // parent i is killed in its own pass and still mates
        s.birth(0, 0, 1); // the first child takes its slot
        s.birth(2, 0, 1); // the second reads slot 0: the first child
        const lab::TraitMask first = shadows_of(s.counter().traits_of(0));
        const lab::TraitMask second = shadows_of(s.counter().traits_of(2));
        sibling_has += std::popcount(first);
        both += std::popcount(first & second);
        sibling_lacks += lab::shadow_count - std::popcount(first);
        only_second += std::popcount(second & ~first);
    }
    EXPECT_NEAR(static_cast<double>(both) / sibling_has, 0.5, 0.02);
    EXPECT_NEAR(static_cast<double>(only_second) / sibling_lacks, 0.125, 0.006);
}

// Carriers crowd into the second frame, where deaths are many; within each frame they die as
// often as the others, so that the crude ratio (10 deaths in 20 fertile frames against 3 in 7)
// is above 1 and the ratio within frame is 1. Where carriers do die twice as often in the same
// frame, it is 2.
TEST(ControlCounter, DeathRatioWithinFrameIsBlindToCrowding) {
    const struct {
        const char* what;
        int first_carrier_deaths, first_other_deaths, new_carriers;
        int second_carrier_deaths, second_other_deaths;
        double ratio;
    } cases[] = {{"alike within frame", 2, 1, 6, 8, 2, 1.0},
                 {"twice as deadly", 4, 1, 8, 8, 1, 2.0}};
    for (const auto& c : cases) {
        Stream s;
        s.seed(2);
        // Carriers in slots 2 to 9, non-carriers in 10 to 13, all fertile from the next frame.
        for (std::int16_t k = 2; k < 14; ++k) {
            s.birth(k, 0, 1, k < 10);
            s.make_fertile(k);
        }
        s.frame();
        // The first counted frame: 8 carriers and 4 others.
        std::vector<std::int16_t> carriers = {2, 3, 4, 5, 6, 7, 8, 9}, others = {10, 11, 12, 13};
        const auto kill = [&s](std::vector<std::int16_t>& slots, int count) {
            for (int n = 0; n < count; ++n) {
                s.death(slots.back());
                slots.pop_back();
            }
        };
        kill(carriers, c.first_carrier_deaths);
        kill(others, c.first_other_deaths);
        for (int n = 0; n < c.new_carriers; ++n) {
            const auto k = static_cast<std::int16_t>(14 + n);
            s.birth(k, 0, 1, true);
            s.make_fertile(k);
            carriers.push_back(k);
        }
        s.frame();
        // The second: 12 carriers and 3 others.
        ASSERT_EQ(carriers.size(), 12u);
        ASSERT_EQ(others.size(), 3u);
        kill(carriers, c.second_carrier_deaths);
        kill(others, c.second_other_deaths);
        s.frame();
        const lab::ControlRun& run = s.run();
        EXPECT_NEAR(run.deaths_a[0] / run.deaths_b[0], c.ratio, 1e-12) << c.what;
        EXPECT_EQ(run.children_a[0] + run.children_b[0], 0) << "no counted organism had a child";
    }
}

// A carrier alive at the run's last frame goes on to have 4 children; its littermate without the
// trait had 1 and died before the end. Counting its children at the last frame (1) would make the
// two alike; over their complete lives the carrier has 4 to 1. A litter still alive when the
// follow-up stops is left out and counted.
TEST(ControlCounter, LittermatesOverCompleteLives) {
    Stream s;
    s.seed(4);
    s.birth(4, 0, 1, true);  // carrier of trait 0
    s.birth(5, 0, 1, false); // its littermate without it
    s.birth(6, 2, 3, true);  // a litter of one: never compared
    s.make_fertile(4);
    s.make_fertile(5);
    s.frame();
    s.birth(7, 4, 5); // one child each
    s.death(5);
    s.frame();
    s.end_of_run();
    ASSERT_TRUE(s.counter().following());
    for (std::int16_t k : {8, 9, 10}) { // the carrier's children after the last frame
        s.make_fertile(4);
        s.frame();
        s.birth(k, 4, 2);
    }
    s.death(6);
    s.death(7);
    s.frame();
    ASSERT_TRUE(s.counter().following()) << "the carrier lives on";
    s.death(4);
    s.frame();
    EXPECT_FALSE(s.counter().following());
    const lab::ControlRun& run = s.run();
    EXPECT_EQ(run.litters, 3);
    EXPECT_EQ(run.unfinished_litters, 0);
    // One mixed litter of two: weight 1/2, carriers 4 * 1/2, non-carriers 1 * 1/2.
    EXPECT_DOUBLE_EQ(run.littermate_weight[0], 0.5);
    EXPECT_DOUBLE_EQ(run.littermates_a[0], 2.0);
    EXPECT_DOUBLE_EQ(run.littermates_b[0], 0.5);

    Stream cut;
    cut.seed(2);
    cut.birth(2, 0, 1, true);
    cut.birth(3, 0, 1, false);
    cut.frame();
    cut.end_of_run();
    cut.counter().stop_following();
    EXPECT_FALSE(cut.counter().following());
    EXPECT_EQ(cut.run().unfinished_litters, 1);
    EXPECT_EQ(cut.run().littermate_weight[0], 0.0);
}

// Runs of a figure a / b for trait 0 and for every shadow alike.
lab::PooledRatio over_runs(const std::vector<std::array<std::int64_t, 2>>& trait,
                           const std::vector<std::array<std::int64_t, 2>>& shadows) {
    lab::PooledRatio ratio;
    for (std::size_t r = 0; r < trait.size(); ++r) {
        std::array<std::int64_t, lab::tracked_count> a{}, b{};
        a.fill(shadows[r][0]);
        b.fill(shadows[r][1]);
        a[0] = trait[r][0];
        b[0] = trait[r][1];
        ratio.add_run(a, b);
    }
    return ratio;
}

// The rule over totals: each measure's comparison with the control, its sign turned round, flips
// the verdict; a measure that contradicts the lifetime children holds it back.
TEST(Verdict, AgainstTheControl) {
    const std::vector<std::array<std::int64_t, 2>> more = {{130, 100}, {125, 100}, {135, 100}};
    const std::vector<std::array<std::int64_t, 2>> fewer = {{70, 100}, {75, 100}, {65, 100}};
    const std::vector<std::array<std::int64_t, 2>> alike = {{100, 100}, {101, 100}, {99, 100}};
    const std::vector<std::array<std::int64_t, 2>> spread = {{160, 100}, {60, 100}, {90, 100}};
    struct Case {
        const char* what;
        std::vector<std::array<std::int64_t, 2>> littermates, deaths, children;
        lab::Verdict verdict;
    };
    const Case cases[] = {
        {"more children than littermates", more, alike, alike, lab::Verdict::selected_for},
        {"fewer children than littermates", fewer, alike, alike, lab::Verdict::selected_against},
        {"more, and dying less", more, fewer, more, lab::Verdict::selected_for},
        {"fewer, and dying more", fewer, more, fewer, lab::Verdict::selected_against},
        {"more, but dying more", more, more, alike, lab::Verdict::inconclusive},
        {"fewer, but breeding more", fewer, alike, more, lab::Verdict::inconclusive},
        {"as many as littermates", alike, fewer, more, lab::Verdict::inconclusive},
        {"intervals that reach the control", spread, alike, alike, lab::Verdict::inconclusive},
    };
    for (const Case& c : cases) {
        lab::ControlTotals totals;
        totals.runs = 3;
        totals.littermates = over_runs(c.littermates, alike);
        totals.deaths = over_runs(c.deaths, alike);
        totals.children = over_runs(c.children, alike);
        EXPECT_EQ(lab::control_measures(totals, 0).verdict, c.verdict) << c.what;
        // The control's own shadows, all alike, are never called.
        EXPECT_EQ(lab::control_measures(totals, trait_count).verdict, lab::Verdict::inconclusive)
            << c.what;
    }
    lab::ControlTotals one_run;
    one_run.runs = 1;
    one_run.littermates = over_runs({{130, 100}}, {{100, 100}});
    one_run.deaths = over_runs({{100, 100}}, {{100, 100}});
    one_run.children = one_run.deaths;
    EXPECT_EQ(lab::control_measures(one_run, 0).verdict, lab::Verdict::inconclusive);
}

// The coefficient balances p against the rule's pull: 0 at 1/2, and a share that the pull alone
// would lower needs a positive s to hold.
TEST(SelectionCoefficient, SolvesTheBalance) {
    for (double s : {-0.5, -0.1, 0.0, 0.3, 1.2}) {
        // The balance found by iterating the rule, then solved back.
        double p = 0.5;
        for (int g = 0; g < 2000; ++g) {
            p = 1.0 / 8 + 0.75 * p * (1 + s) / (1 + s * p);
        }
        EXPECT_NEAR(lab::selection_coefficient(p), s, 1e-9) << s;
    }
    EXPECT_TRUE(std::isnan(lab::selection_coefficient(0.1)));
    EXPECT_TRUE(std::isnan(lab::selection_coefficient(0.9)));
}

// summary.txt names each trait's verdict and states the rule in one sentence, wrapped as the
// paragraph it closes.
TEST(Summary, NamesEachTraitsVerdictAndTheRule) {
    const std::vector<std::array<std::int64_t, 2>> more = {{130, 100}, {125, 100}, {135, 100}};
    const std::vector<std::array<std::int64_t, 2>> fewer = {{70, 100}, {75, 100}, {65, 100}};
    const std::vector<std::array<std::int64_t, 2>> alike = {{100, 100}, {101, 100}, {99, 100}};
    lab::StudyTotals totals;
    totals.seeds = 3;
    totals.frames = 100;
    totals.control.runs = 3;
    lab::PooledRatio& littermates = totals.control.littermates;
    littermates = over_runs(more, alike);
    const lab::PooledRatio against = over_runs(fewer, alike);
    littermates.traits[1] = against.traits[0];
    totals.control.deaths = over_runs(alike, alike);
    totals.control.children = totals.control.deaths;
    const std::string text = lab::summary_text(totals);
    EXPECT_NE(text.find("0 larger litters: selected for\n"), std::string::npos) << text;
    EXPECT_NE(text.find("1 smaller litters: selected against\n"), std::string::npos) << text;
    EXPECT_NE(text.find("2 harder to kill: inconclusive\n"), std::string::npos) << text;
    EXPECT_NE(text.find("control, the pool of 32 shadows: inconclusive\n"), std::string::npos);
    std::string words;
    std::istringstream split(text);
    for (std::string word; split >> word;) {
        words += (words.empty() ? "" : " ") + word;
    }
    EXPECT_NE(words.find(std::string("verdict: ") + lab::verdict_rule), std::string::npos);
    std::istringstream lines(text.substr(text.find("\nagainst the control:") + 1));
    for (std::string line; std::getline(lines, line) && !line.empty();) {
        EXPECT_LE(line.size(), 80U) << line;
    }
}

} // namespace

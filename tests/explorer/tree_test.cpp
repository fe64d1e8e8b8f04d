/*
 * Checks the explorer's family tree against a second one worked out independently from the text
 * the lab's event writer produces. One simulation run feeds both sides through a combined
 * observer; at chosen frames the new event rows are read, the expected edges and common ancestors
 * are derived from the parent links, and the two trees are compared. The remaining tests run no
 * simulation: one builds a small tree by hand to pin down pruning and layout, the other checks the
 * branch colours' contrast.
 */
#include "explorer/family_tree.h"
#include "explorer/model.h"

#include "lab/csv_tables.h"
#include "lab/event_rows.h"
#include "lineage/lineage.h"
#include "platform/context.h"
#include "platform/headless_backend.h"
#include "sim/simulation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What the lab's --events says of one organism.
struct EventLife {
    std::int64_t contest = 0;
    // Only a birth row sets this, so no_id marks a founder; expected_tree relies on that.
    std::int64_t parent_a = lineage::no_id;
    std::int16_t founder = 0;
    bool dead = false;
};

// The rows of --events as the lab writes them, read back by the column names of its header.
class EventsRead {
  public:
    // Takes the whole text written so far but parses only what lies beyond read_, so repeated
    // checks of a long run don't parse old rows again. Lives gather across calls, and a death row
    // may refer to an organism read in an earlier one.
    void read(const std::string& text) {
        std::istringstream lines(text.substr(read_));
        std::string line;
        while (std::getline(lines, line)) {
            // The one added is the newline that getline drops, so the text must end with a whole
            // line for the next call to start in the right place.
            read_ += line.size() + 1;
            if (line.rfind("contest,", 0) == 0) {
                continue;
            }
            std::vector<std::string> fields;
            std::istringstream cells(line);
            for (std::string cell; std::getline(cells, cell, ',');) {
                fields.push_back(cell);
            }
            // Getline yields no cell after a trailing comma, so short rows are padded to keep the
            // indexes below in bounds. Cells are taken by position: 0 contest, 2 kind, 3 id, 5
            // parent_a, 9 founder slot.
            fields.resize(16);
            const std::int64_t id = std::stoll(fields[3]);
            EventLife& life = lives[id];
            if (fields[2] == "death") {
                // The other fields keep what the organism's earlier row gave them.
                life.dead = true;
                continue;
            }
            life.contest = std::stoll(fields[0]);
            life.founder = static_cast<std::int16_t>(std::stoi(fields[9]));
            if (fields[2] == "birth") {
                life.parent_a = std::stoll(fields[5]);
            }
        }
    }
    std::map<std::int64_t, EventLife> lives;

  private:
    std::size_t read_ = 0;
};

// The tree the events give for the living of a contest: founders, the living, and the dead
// where lines of the living part; each node's edge to the next node up and its length.
struct ExpectedTree {
    std::map<std::int64_t, std::pair<std::int64_t, std::int32_t>> above; // node -> (above, length)
    // A founder slot with no living descendants has no entry.
    std::map<std::int16_t, std::int64_t> common_ancestor;                // founder slot -> MRCA
};

// Works in three passes: walk up from each living organism to mark the lines that still matter,
// pick the nodes, then measure edges and find common ancestors. It uses nothing of the tree under
// test.
ExpectedTree expected_tree(const std::map<std::int64_t, EventLife>& lives, std::int64_t contest) {
    std::set<std::int64_t> nodes;
    // Holds just the children through whom a living organism descends; lines that died out never
    // enter, so a count above one means living lines part there.
    std::map<std::int64_t, std::set<std::int64_t>> line_children;
    std::map<std::int16_t, std::vector<std::int64_t>> living_of;
    for (const auto& [id, life] : lives) {
        if (life.contest != contest) {
            continue;
        }
        // Founders are nodes even when dead and without descendants.
        if (life.parent_a == lineage::no_id) {
            nodes.insert(id);
        }
        if (life.dead) {
            continue;
        }
        nodes.insert(id);
        living_of[life.founder].push_back(id);
        for (std::int64_t at = id; lives.at(at).parent_a != lineage::no_id;) {
            const std::int64_t up = lives.at(at).parent_a;
            // If the child was already listed under this parent, an earlier walk came through here
            // and recorded all links above. Stopping keeps the work in proportion to the links,
            // not to the living times their depth.
            const bool new_child = line_children[up].insert(at).second;
            if (!new_child) {
                break; // the rest of the way up is walked already
            }
            at = up;
        }
    }
    for (const auto& [id, children] : line_children) {
        if (children.size() > 1) {
            nodes.insert(id);
        }
    }
    ExpectedTree expected;
    for (std::int64_t id : nodes) {
        std::int32_t length = 0;
        std::int64_t at = id;
        // Counts parent_a links up to the nearest node. With 5 below 4 below 3 below 1, and only 5
        // and 1 nodes, it passes 4 and 3 and gives 5 the edge (1, 3).
        do {
            at = lives.at(at).parent_a;
            ++length;
        } while (at != lineage::no_id && nodes.count(at) == 0);
        // A founder leaves the loop with length 1 after stepping to no_id, but having no edge it
        // is recorded with length 0.
        expected.above[id] =
            at == lineage::no_id ? std::make_pair(lineage::no_id, 0) : std::make_pair(at, length);
    }
    // The MRCA of a founder's living: down from the founder while one line goes on and the
    // organism there is not among them.
    for (const auto& [id, life] : lives) {
        if (life.contest != contest || life.parent_a != lineage::no_id ||
            living_of.count(life.founder) == 0) {
            continue;
        }
        std::int64_t at = id;
        // A living organism ends the walk even if it has descendants, since it is one of those
        // whose ancestor is sought. A dead one with a single line is passed; a dead one where
        // lines part is the answer.
        while (lives.at(at).dead && line_children[at].size() == 1) {
            at = *line_children[at].begin();
        }
        expected.common_ancestor[life.founder] = at;
    }
    return expected;
}

// A headless run with the explorer's model and, beside it, the lab's own --events writer.
struct TreeRun {
    // The hooks hold pointers to this object and its members, so a TreeRun must stay where it was
    // built.
    explorer::Model model;
    lineage::Tracker events_tracker{false};
    char* events_text = nullptr;
    std::size_t events_size = 0;
    // Members are initialised in the order declared: the buffer's pointer and size must come
    // before the stream that fills them in, and the stream before the rows that write to it.
    std::FILE* events_file = open_memstream(&events_text, &events_size);
    lab::EventRows events{events_file, events_tracker};
    simulation_observer events_hooks{};
    simulation_observer events_chain{};
    platform::HeadlessBackend backend;
    std::int64_t frames = 0;
    // Used as a divisor, so it must not be zero.
    std::int64_t check_every = 1;
    EventsRead read;
    int checks = 0;
    // This and longest_edge let the test show that the runs really met forks and long edges,
    // rather than passing on trivial trees.
    int branch_points = 0;
    std::int32_t longest_edge = 0;

    TreeRun(std::uint16_t seed, std::int64_t frames_wanted, std::int64_t every)
        : backend(seed), frames(frames_wanted), check_every(every) {
        events_hooks.user = this;
        events_hooks.contest_seeded = [](void* user, const organism*) {
            static_cast<TreeRun*>(user)->events.contest_seeded();
        };
        events_hooks.born = [](void* user, std::int16_t k, std::int16_t, std::int16_t,
                               const organism&) { static_cast<TreeRun*>(user)->events.born(k); };
        events_hooks.died = [](void* user, std::int16_t slot, std::int16_t) {
            static_cast<TreeRun*>(user)->events.died(slot);
        };
        events_hooks.frame_done = [](void* user, const organism*) {
            static_cast<TreeRun*>(user)->events.frame_done();
        };
        // The tracker is given the row hooks, and run() calls the tracker's observer, not the
        // hooks directly.
        events_chain = events_tracker.observer(&events_hooks);
    }
    ~TreeRun() {
        // Closing may still write to the buffer, so it has to come before the free.
        std::fclose(events_file);
        std::free(events_text);
    }

    // Passes each event to the model and then to the events chain, so both see the same run.
    void run() {
        simulation_observer both{};
        both.user = this;
        both.contest_seeded = [](void* user, const organism* aaa) {
            auto& run = *static_cast<TreeRun*>(user);
            run.model.observer()->contest_seeded(run.model.observer()->user, aaa);
            run.events_chain.contest_seeded(run.events_chain.user, aaa);
        };
        both.born = [](void* user, std::int16_t k, std::int16_t i, std::int16_t j,
                       const organism& child) {
            auto& run = *static_cast<TreeRun*>(user);
            run.model.observer()->born(run.model.observer()->user, k, i, j, child);
            run.events_chain.born(run.events_chain.user, k, i, j, child);
        };
        both.died = [](void* user, std::int16_t slot, std::int16_t killer) {
            auto& run = *static_cast<TreeRun*>(user);
            run.model.observer()->died(run.model.observer()->user, slot, killer);
            run.events_chain.died(run.events_chain.user, slot, killer);
        };
        both.frame_done = [](void* user, const organism* aaa) {
            auto& run = *static_cast<TreeRun*>(user);
            run.model.observer()->frame_done(run.model.observer()->user, aaa);
            run.events_chain.frame_done(run.events_chain.user, aaa);
            // Both sides have finished the frame by now; checking any earlier would compare trees
            // from different moments.
            const std::int64_t frame = run.model.frame();
            // The last frame is checked even off the beat: with 3000 frames and every 7, the last
            // multiple is 2996 and frame 3000 is checked as well.
            if (frame % run.check_every == 0 || frame == run.frames) {
                run.check();
            }
            if (frame == run.frames) {
                run.backend.press_key();
            }
        };
        platform::Context context;
        context.backend = &backend;
        // The checks look only at the tree, so the pixels are not needed.
        context.draw_pixels = false;
        platform::ContextBinding binding(context);
        run_simulation(&both);
    }

    void check() {
        // The stream updates events_text and events_size only on a flush or close; without this
        // they could be stale.
        std::fflush(events_file);
        read.read(std::string(events_text, events_size));
        const ExpectedTree expected = expected_tree(read.lives, model.contest());
        const explorer::FamilyTree& tree = model.tree();
        // Copied first, as a checkpoint copies it, while nodes that have gone may still be
        // held: the copy is the same tree.
        const explorer::FamilyTree copy = tree;
        std::map<std::int64_t, std::pair<std::int64_t, std::int32_t>> seen;
        for (const explorer::TreeNode& node : tree.nodes()) {
            seen[node.life.id] = {node.above, tree.edge_length(node)};
            longest_edge = std::max(longest_edge, tree.edge_length(node));
            // Counts dead nodes kept because lines part below them.
            branch_points += !node.life.living() && node.below > 1 ? 1 : 0;
        }
        // A failed ASSERT leaves this function only: the simulation runs on, and `checks` is not
        // raised for that frame.
        ASSERT_EQ(seen, expected.above) << "frame " << model.frame();
        ASSERT_EQ(copy.nodes().size(), tree.nodes().size()) << "frame " << model.frame();
        for (std::size_t i = 0; i < tree.nodes().size(); ++i) {
            ASSERT_EQ(copy.nodes()[i].life.id, tree.nodes()[i].life.id);
            ASSERT_EQ(copy.nodes()[i].above, tree.nodes()[i].above);
            ASSERT_EQ(copy.nodes()[i].below, tree.nodes()[i].below);
        }
        // Each dead node parts two lines at least: bounded by the table, not the contest.
        EXPECT_LE(tree.nodes().size(), 2u * slot_count + founder_count);
        for (const explorer::TreeNode& node : tree.nodes()) {
            if (node.above != lineage::no_id) {
                continue;
            }
            // The nodes without one above are the founders. One whose line has died out must
            // answer no_id.
            const auto found = expected.common_ancestor.find(node.life.founder);
            EXPECT_EQ(tree.common_ancestor(node.life.id),
                      found != expected.common_ancestor.end() ? found->second : lineage::no_id)
                << "frame " << model.frame();
        }
        // Lines of two founders never meet, so there is an ancestor of all only while a single
        // founder has living descendants.
        const std::int64_t of_all = expected.common_ancestor.size() == 1
                                        ? expected.common_ancestor.begin()->second
                                        : lineage::no_id;
        EXPECT_EQ(tree.common_ancestor_of_all(), of_all) << "frame " << model.frame();
        ++checks;
    }
};

// Every edge and every most recent common ancestor, at many frames of short contests and along
// seed 42's first contest (433,222 frames, 87,654 births) into its second.
TEST(FamilyTree, EveryEdgeAndCommonAncestorIsWhatTheEventsSay) {
    const struct {
        std::uint16_t seed;
        std::int64_t frames, every;
    } runs[] = {{0, 3000, 7}, {3, 2500, 5}, {11, 4000, 9}, {42, 433300, 10007}};
    for (const auto& r : runs) {
        SCOPED_TRACE(r.seed);
        TreeRun run(r.seed, r.frames, r.every);
        run.run();
        // The sparsest run still passes: 433300 frames hold 43 multiples of 10007, and the last
        // frame makes 44 checks.
        EXPECT_GT(run.checks, 40);
        EXPECT_GT(run.branch_points, 0) << "lines that part";
        if (r.seed == 42) {
            EXPECT_GT(run.longest_edge, 100) << "a long stretch drawn as one edge";
        }
    }
}

// Two founders with a line each, one branching: the layout's columns and levels.
TEST(FamilyTree, LaysOutFoundersOnTopAndEachLeafInAColumn) {
    explorer::FamilyTree tree;
    lineage::Life a;
    a.id = 0;
    a.founder = 0;
    lineage::Life b = a;
    b.id = 1;
    b.founder = 1;
    tree.add_founder(b); // slot order, not the order they come in
    tree.add_founder(a);
    // The count of ancestors must agree with the parent links, as nothing here derives it: 1 for a
    // founder's child, 2 for a grandchild.
    const auto child = [](std::int64_t id, std::int64_t parent, std::int32_t ancestors) {
        lineage::Life life;
        life.id = id;
        life.parent_a = parent;
        life.ancestors = ancestors;
        return life;
    };
    // Builds 0 over 2, 2 over 3 and 4, and 1 over 5. Once 0 and 2 are dead, 3, 4, 1 and 5 are
    // living.
    tree.born(child(2, 0, 1));
    tree.born(child(3, 2, 2));
    tree.born(child(4, 2, 2));
    tree.born(child(5, 1, 1));
    lineage::Life dead = child(2, 0, 1);
    dead.died_frame = 9;
    // Taken before the deaths, so that the changes up to and including the pruning must show in
    // the version.
    const std::uint64_t before = tree.version();
    tree.died(dead);
    lineage::Life dead_founder = a;
    dead_founder.died_frame = 9;
    tree.died(dead_founder);
    tree.prune();
    EXPECT_NE(tree.version(), before);
    ASSERT_NE(tree.node(2), nullptr) << "its two lines part there";
    EXPECT_EQ(tree.common_ancestor(0), 2) << "below its dead founder";
    EXPECT_EQ(tree.common_ancestor(1), 1) << "a living founder is its line's";
    EXPECT_EQ(tree.common_ancestor_of_all(), lineage::no_id) << "two founders' lines";
    const explorer::TreeLayout layout = explorer::lay_out(tree);
    EXPECT_EQ(layout.columns, 3);
    EXPECT_EQ(layout.levels, 3);
    std::map<std::int64_t, std::pair<double, int>> at;
    for (std::size_t i = 0; i < tree.nodes().size(); ++i) {
        // Places run parallel to nodes(), so the same index serves both.
        at[tree.nodes()[i].life.id] = {layout.places[i].column, layout.places[i].level};
    }
    // Leaves 3, 4 and 5 take the middles of columns 0 to 2: 0.5, 1.5 and 2.5. Node 2 stands midway
    // over its two, (0.5 + 1.5) / 2 = 1.0, and a node with one below stands straight above it.
    // Halves are exact in binary, so comparing doubles for equality works.
    const std::map<std::int64_t, std::pair<double, int>> expected = {
        {0, {1.0, 0}}, {2, {1.0, 1}}, {3, {0.5, 2}}, {4, {1.5, 2}}, {1, {2.5, 0}}, {5, {2.5, 1}}};
    EXPECT_EQ(at, expected);
}

} // namespace

namespace {

// Every body colour a founder may have gets a branch colour that reads on the tree's black.
TEST(FamilyTree, BranchColoursReadOnBlack) {
    for (int colour = 0; colour < 16; ++colour) {
        const std::uint8_t shown = explorer::readable_on_black(static_cast<std::uint8_t>(colour));
        // The braces turn the byte into an int, which would otherwise print as a character.
        EXPECT_GE(explorer::contrast_on_black(shown), 4.5) << colour << " shown as " << int{shown};
        if (explorer::contrast_on_black(static_cast<std::uint8_t>(colour)) >= 4.5) {
            EXPECT_EQ(shown, colour) << "a readable colour is kept";
        }
    }
    EXPECT_EQ(explorer::readable_on_black(4), 12) << "red reads as light red";
    EXPECT_EQ(explorer::readable_on_black(1), 15) << "no blue reads: white";
    EXPECT_NEAR(explorer::contrast_on_black(15), 21.0, 1e-9);
}

} // namespace

#pragma once

#include "lineage/lineage.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The tree of the living: the lines of the living organisms back through parent_a to their
// founders, merged where they share ancestors. Only the organisms the picture of the tree needs
// are kept: the living, the contest's founders, and the dead where lines of the living part;
// a dead organism no line branches at is left out, its stretch drawn as one edge. So it holds at
// most about twice the living and the founders, however long the contest.
namespace explorer {

struct TreeNode {
    lineage::Life life;                  // as last known
    std::int64_t above = lineage::no_id; // the next node up its line; none for a founder
    std::int32_t below = 0;              // nodes whose `above` is this one
};

class FamilyTree {
  public:
    FamilyTree() = default;
    // A copy holds no node that has gone.
    FamilyTree(const FamilyTree& other);
    FamilyTree& operator=(const FamilyTree& other);
    FamilyTree(FamilyTree&&) = default;
    FamilyTree& operator=(FamilyTree&&) = default;

    void clear();
    void add_founder(const lineage::Life& founder);
    // A child whose parent_a is a node; a child of an unknown parent becomes a root.
    void born(const lineage::Life& child);
    void died(const lineage::Life& life);
    // Leaves out the dead on no line of the living and the dead no line branches at; founders
    // stay. Call once a frame's births and deaths are in.
    void prune();

    std::span<const TreeNode> nodes() const {
        drop_gone();
        return nodes_;
    }
    const TreeNode* node(std::int64_t id) const;
    // Changes whenever a birth or death changes the tree, so that a view redraws only then.
    std::uint64_t version() const { return version_; }
    // The generations along the line from the node above to this one (1 for a parent's child).
    std::int32_t edge_length(const TreeNode& node) const;
    // The most recent common ancestor of the living that descend from the founder, and of all
    // the living when they share one founder; none when there is no such organism.
    std::int64_t common_ancestor(std::int64_t founder_id) const;
    std::int64_t common_ancestor_of_all() const;

  private:
    // A node that has gone, until it is dropped: its `below`.
    static constexpr std::int32_t gone = -1;
    // Nodes that have gone, at most, before they are dropped.
    static constexpr std::size_t most_gone = 32;

    TreeNode* mutable_node(std::int64_t id);
    void drop_gone() const;

    // Founders first, then in id order. A node that goes is marked and dropped later, with
    // others: dropping one moves every node after it, and most deaths let one go. Only a
    // look at them all drops them sooner.
    mutable std::vector<TreeNode> nodes_;
    // The nodes' ids, in their order: a node is found without touching the others, the
    // founders by a look at each and the rest by halving.
    mutable std::vector<std::int64_t> ids_;
    mutable std::size_t gone_ = 0;              // marked and not yet dropped
    mutable std::size_t first_gone_ = SIZE_MAX; // the lowest place of those
    std::size_t founders_ = 0;
    // Nodes that may go at the next pruning: only a death, or the last node below going, lets
    // a node go.
    std::vector<std::int64_t> may_go_;
    std::uint64_t version_ = 0;
};

// Where each node goes in a picture of the tree: the founders at the top, in slot order, each
// leaf a column of its own, a node over the middle of the nodes below it (in id order).
struct TreePlace {
    double column = 0;      // leaf i is at i + 0.5
    std::int32_t level = 0; // 0 for founders, one more for each node down
};
struct TreeLayout {
    std::vector<TreePlace> places; // in the order of tree.nodes()
    std::int32_t columns = 0;      // the leaves
    std::int32_t levels = 0;       // the deepest level plus one
};
TreeLayout lay_out(const FamilyTree& tree);

// The layout of the tree, laid out again only when the tree has changed.
class TreeLayoutCache {
  public:
    const TreeLayout& of(const FamilyTree& tree);

  private:
    bool laid_out_ = false;
    std::uint64_t version_ = 0;
    TreeLayout layout_;
};

// The palette colour a founder's branch is drawn in on black: its own body colour where that
// reads at 4.5 : 1 or more, else its light counterpart, else white.
std::uint8_t readable_on_black(std::uint8_t colour);
// The contrast of a palette colour against black, 1 to 21.
double contrast_on_black(std::uint8_t colour);

} // namespace explorer

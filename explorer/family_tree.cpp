#include "explorer/family_tree.h"

#include "platform/screen.h"

#include <algorithm>
#include <cmath>

namespace explorer {

FamilyTree::FamilyTree(const FamilyTree& other)
    : nodes_(other.nodes_), ids_(other.ids_), gone_(other.gone_), first_gone_(other.first_gone_),
      founders_(other.founders_), may_go_(other.may_go_), version_(other.version_) {
    drop_gone();
}

FamilyTree& FamilyTree::operator=(const FamilyTree& other) {
    if (this != &other) {
        FamilyTree copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void FamilyTree::clear() {
    nodes_.clear();
    ids_.clear();
    gone_ = 0;
    first_gone_ = SIZE_MAX;
    founders_ = 0;
    may_go_.clear();
    ++version_;
}

void FamilyTree::add_founder(const lineage::Life& founder) {
    drop_gone(); // the places after the founders move
    nodes_.insert(nodes_.begin() + static_cast<std::ptrdiff_t>(founders_),
                  TreeNode{founder, lineage::no_id, 0});
    ids_.insert(ids_.begin() + static_cast<std::ptrdiff_t>(founders_), founder.id);
    ++founders_;
    ++version_;
}

void FamilyTree::born(const lineage::Life& child) {
    TreeNode node{child, lineage::no_id, 0};
    if (TreeNode* parent = mutable_node(child.parent_a); parent != nullptr) {
        node.above = parent->life.id;
        ++parent->below;
    }
    nodes_.push_back(node);
    ids_.push_back(child.id);
    ++version_;
}

void FamilyTree::died(const lineage::Life& life) {
    if (TreeNode* node = mutable_node(life.id); node != nullptr) {
        node->life = life;
        may_go_.push_back(life.id);
        ++version_;
    }
}

void FamilyTree::prune() {
    // A dead node that is not a founder goes when at most one line of the living runs through
    // it. Only a death, or the last node below going, brings a node to that, so only those are
    // looked at; what stays is what a pass over every node would leave, since a node going never
    // keeps another.
    while (!may_go_.empty()) {
        const std::int64_t id = may_go_.back();
        may_go_.pop_back();
        TreeNode* node = mutable_node(id);
        if (node == nullptr || node->life.living() || node->above == lineage::no_id ||
            node->below > 1) {
            continue;
        }
        const std::int64_t above = node->above;
        const auto index = static_cast<std::size_t>(node - nodes_.data());
        if (node->below == 0) {
            --mutable_node(above)->below;
            may_go_.push_back(above);
        } else {
            // The node below has a later id.
            for (std::size_t i = index + 1; i < nodes_.size(); ++i) {
                if (nodes_[i].above == id && nodes_[i].below != gone) {
                    nodes_[i].above = above;
                }
            }
        }
        node->below = gone;
        ++gone_;
        first_gone_ = std::min(first_gone_, index);
    }
    if (gone_ >= most_gone) {
        drop_gone();
    }
}

void FamilyTree::drop_gone() const {
    if (gone_ == 0) {
        return;
    }
    // The nodes before the first gone stay where they are.
    const auto from = static_cast<std::ptrdiff_t>(first_gone_);
    nodes_.erase(std::remove_if(nodes_.begin() + from, nodes_.end(),
                                [](const TreeNode& node) { return node.below == gone; }),
                 nodes_.end());
    ids_.resize(nodes_.size());
    std::transform(nodes_.begin() + from, nodes_.end(), ids_.begin() + from,
                   [](const TreeNode& node) { return node.life.id; });
    gone_ = 0;
    first_gone_ = SIZE_MAX;
}

const TreeNode* FamilyTree::node(std::int64_t id) const {
    return const_cast<FamilyTree*>(this)->mutable_node(id);
}

TreeNode* FamilyTree::mutable_node(std::int64_t id) {
    if (id == lineage::no_id) {
        return nullptr;
    }
    // The founders, in slot order, are few; the rest are in id order.
    const auto children = ids_.begin() + static_cast<std::ptrdiff_t>(founders_);
    if (const auto founder = std::find(ids_.begin(), children, id); founder != children) {
        return &nodes_[static_cast<std::size_t>(founder - ids_.begin())];
    }
    // Halved without a branch on the ids: which half holds the id is as good as random.
    std::size_t count = ids_.size() - founders_;
    if (count == 0) {
        return nullptr;
    }
    const std::int64_t* at = ids_.data() + founders_;
    while (count > 1) {
        const std::size_t half = count / 2;
        at = at[half] <= id ? at + half : at;
        count -= half;
    }
    TreeNode* node = *at == id ? &nodes_[static_cast<std::size_t>(at - ids_.data())] : nullptr;
    return node != nullptr && node->below != gone ? node : nullptr;
}

std::int32_t FamilyTree::edge_length(const TreeNode& node) const {
    const TreeNode* above = this->node(node.above);
    return above != nullptr ? node.life.ancestors - above->life.ancestors : 0;
}

std::int64_t FamilyTree::common_ancestor(std::int64_t founder_id) const {
    const TreeNode* node = this->node(founder_id);
    // Below a dead founder with one line left, that line's first node; the dead elsewhere on a
    // line of the living are where it branches.
    while (node != nullptr && !node->life.living() && node->below == 1) {
        const std::int64_t id = node->life.id;
        node = nullptr;
        for (const TreeNode& other : nodes()) {
            if (other.above == id) {
                node = &other;
            }
        }
    }
    if (node == nullptr || (!node->life.living() && node->below == 0)) {
        return lineage::no_id;
    }
    return node->life.id;
}

std::int64_t FamilyTree::common_ancestor_of_all() const {
    std::int64_t found = lineage::no_id;
    for (const TreeNode& node : nodes()) {
        if (node.above != lineage::no_id) {
            continue;
        }
        if (const std::int64_t mrca = common_ancestor(node.life.id); mrca != lineage::no_id) {
            if (found != lineage::no_id) {
                return lineage::no_id; // the living descend from two founders
            }
            found = mrca;
        }
    }
    return found;
}

namespace {

struct LayoutWalk {
    const FamilyTree& tree;
    TreeLayout& layout;
    std::vector<std::vector<std::size_t>> below; // by node index, in id order

    // Places the node and everything below it; leaves take the next column.
    double place(std::size_t index, std::int32_t level) {
        layout.levels = std::max(layout.levels, level + 1);
        TreePlace& place = layout.places[index];
        place.level = level;
        if (below[index].empty()) {
            place.column = layout.columns + 0.5;
            ++layout.columns;
            return place.column;
        }
        const double first = this->place(below[index].front(), level + 1);
        double last = first;
        for (std::size_t i = 1; i < below[index].size(); ++i) {
            last = this->place(below[index][i], level + 1);
        }
        layout.places[index].column = (first + last) / 2;
        return layout.places[index].column;
    }
};

} // namespace

TreeLayout lay_out(const FamilyTree& tree) {
    const auto nodes = tree.nodes();
    TreeLayout layout;
    layout.places.resize(nodes.size());
    LayoutWalk walk{tree, layout, std::vector<std::vector<std::size_t>>(nodes.size())};
    std::vector<std::size_t> roots;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].above == lineage::no_id) {
            roots.push_back(i);
            continue;
        }
        for (std::size_t j = 0; j < nodes.size(); ++j) {
            if (nodes[j].life.id == nodes[i].above) {
                walk.below[j].push_back(i);
            }
        }
    }
    const auto by_id = [&](std::size_t a, std::size_t b) {
        return nodes[a].life.id < nodes[b].life.id;
    };
    for (auto& children : walk.below) {
        std::sort(children.begin(), children.end(), by_id);
    }
    std::sort(roots.begin(), roots.end(), [&](std::size_t a, std::size_t b) {
        return nodes[a].life.founder < nodes[b].life.founder;
    });
    for (std::size_t root : roots) {
        walk.place(root, 0);
    }
    return layout;
}

const TreeLayout& TreeLayoutCache::of(const FamilyTree& tree) {
    if (!laid_out_ || version_ != tree.version()) {
        layout_ = lay_out(tree);
        version_ = tree.version();
        laid_out_ = true;
    }
    return layout_;
}

double contrast_on_black(std::uint8_t colour) {
    const platform::Rgb& rgb = platform::palette[colour & 15];
    const auto linear = [](std::uint8_t channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const double luminance =
        0.2126 * linear(rgb.red) + 0.7152 * linear(rgb.green) + 0.0722 * linear(rgb.blue);
    return (luminance + 0.05) / 0.05;
}

std::uint8_t readable_on_black(std::uint8_t colour) {
    constexpr double least = 4.5;
    colour &= 15;
    if (contrast_on_black(colour) >= least) {
        return colour;
    }
    // The first eight colours' light counterparts are eight further on; light grey is dark
    // grey's.
    const std::uint8_t light = colour == 8 ? 7 : static_cast<std::uint8_t>(colour | 8);
    return contrast_on_black(light) >= least ? light : 15;
}

} // namespace explorer

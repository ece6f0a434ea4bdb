// Growth of the whole tree. Nodes are searched in rounds: every node of a
// round holds its own range of positions, so a round's nodes are searched
// and partitioned at the same time by teams of workers, of the size that
// ends the round soonest.
// Each node's findings depend only on its own observations, so the tree is
// the same whatever the order, the thread count or the timing. Workers are granted by the round's work, so a
// round of small nodes runs on the calling thread alone.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "foundation/worker_threads.hpp"
#include "split/node_search.hpp"
#include "tree/host_hooks.hpp"
#include "tree/node_findings.hpp"
#include "tree/presorted_orders.hpp"
#include "tree/tree_engine.hpp"
#include "tree/tree_input.hpp"
#include "tree/tree_memory.hpp"
#include "tree/tree_table.hpp"

namespace vorn::tree {

namespace {

struct GrowingNode {
    NodeRange range;
    std::int32_t depth = 0;
    std::int32_t parent = -1, left = -1, right = -1;  // creation numbers
    NodeFindings findings;
    std::int32_t left_rows = 0;  // of a split node: its left child's size
};

class Growth {
public:
    Growth(const double *data, const TreeControl &control, const TreeTable &table, TreeMemory &memory,
           GrowthProgress &progress)
        : data_(data), control_(control), table_(table), memory_(memory), progress_(progress) {}

    Status grow();
    void assemble(GrownTree &tree) const;

private:
    bool may_search(const GrowingNode &node) const;
    bool splittable(const GrowingNode &node) const;
    double decrease(const GrowingNode &node) const;
    Status search_round(const std::vector<std::int32_t> &round);
    void split_round(const std::vector<std::int32_t> &round);
    template <typename Work, typename Each>
    void schedule(const std::vector<std::int32_t> &round, double items, Work &&work, Each &&each);
    std::vector<std::int32_t> children_of(const std::vector<std::int32_t> &split);
    void add_surrogates(const NodeFindings &f, TreeNode &out) const;

    const double *data_;
    const TreeControl &control_;
    const TreeTable &table_;
    TreeMemory &memory_;
    GrowthProgress &progress_;
    std::vector<GrowingNode> nodes_;
    double root_total_ = 0.0;
};

// The root is searched whenever it has a cut to search (the answer of a tree
// of depth one is the library's split of the data); other nodes only where a
// split could be taken.
bool Growth::may_search(const GrowingNode &node) const {
    if (node.depth >= control_.max_depth) return false;
    if (node.parent < 0) return node.range.size() >= 3;
    return node.range.size() >= std::max(4, 2 * control_.min_size) && root_total_ > 0.0;
}

double Growth::decrease(const GrowingNode &node) const {
    const NodeAnswer &f = node.findings.answer;
    return static_cast<double>(node.range.size()) * (f.node_criterion - f.split.criterion);
}

// A cut was found that lowers the node's finite criterion, by at least the
// smallest decrease, with both children of the smallest size or more.
bool Growth::splittable(const GrowingNode &node) const {
    const NodeAnswer &f = node.findings.answer;
    if (!f.searched || f.split.left <= 0 || node.depth >= control_.max_depth) return false;
    if (!std::isfinite(f.node_criterion)) return false;
    if (node.range.size() < std::max(4, 2 * control_.min_size) || !(root_total_ > 0.0)) return false;
    return !(decrease(node) < control_.min_decrease * root_total_);
}

// Calls each(node, first_worker, workers), work(size) being the work of a
// node of that size, shared among its workers by `items` items (the split
// variables of a search, the tables of a partition). The round's workers
// (as many as its work keeps busy) form G teams of k = W / G each, and the
// teams take the nodes largest first, each node as soon as a team is free,
// searched by that team's workers: G = 1 is one node at a time by all of
// them, G = W every node by one worker. A node on w workers takes about its
// work over items / ceil(items / w) (its items come in rounds of w), so the
// round's time on G teams is about the makespan of the nodes so placed, and
// the G with the least is taken. A team of several workers beside others
// runs on a pool of its own, started on the thread that leads it (workers
// g k .. g k + k - 1 of the call's scratch). A stopped call skips the nodes
// not yet begun.
template <typename Work, typename Each>
void Growth::schedule(const std::vector<std::int32_t> &round, double items, Work &&work, Each &&each) {
    std::vector<std::int32_t> by_size(round);
    std::stable_sort(by_size.begin(), by_size.end(), [&](std::int32_t a, std::int32_t b) {
        return nodes_[a].range.size() > nodes_[b].range.size();
    });
    const std::size_t count = by_size.size();
    std::vector<double> works(count);
    double total = 0.0;
    for (std::size_t i = 0; i < count; ++i) total += works[i] = work(nodes_[by_size[i]].range.size());
    const Workers team = memory_.team.for_work(total);
    const std::int32_t workers = team.count;
    // The round's time on `teams` teams, in passes over one value.
    std::vector<double> loads;
    const auto makespan = [&](std::int32_t teams) {
        const std::int32_t k = workers / teams;
        loads.assign(static_cast<std::size_t>(teams), 0.0);
        for (std::size_t i = 0; i < count; ++i) {
            const double w = std::min(k, team.for_work(works[i]).count);
            const std::size_t least =
                static_cast<std::size_t>(std::min_element(loads.begin(), loads.end()) - loads.begin());
            loads[least] += works[i] / (items / std::ceil(items / w));
        }
        return *std::max_element(loads.begin(), loads.end());
    };
    std::int32_t teams = 1;
    double soonest = makespan(1);
    const std::int32_t most = static_cast<std::int32_t>(std::min<std::size_t>(count, 64));
    for (std::int32_t g = 2; g <= std::min(workers, most); ++g) {
        const double t = makespan(g);
        if (t < soonest) soonest = t, teams = g;
    }
    if (workers > most && makespan(workers) < soonest) teams = workers;
    const std::int32_t k = workers / teams;
    if (teams == 1) {
        for (std::size_t i = 0; i < count && !team.stopped(); ++i) each(by_size[i], 0, team.for_work(works[i]));
        return;
    }
    if (k == 1) {
        share_work(count, team, [&](std::size_t item, std::int32_t worker) {
            each(by_size[item], worker, team.at_most(1));
        });
        return;
    }
    std::atomic<std::size_t> next{0};
    WorkerPool *const call = team.pool;
    share_work(static_cast<std::size_t>(teams), team.at_most(teams), [&](std::size_t g, std::int32_t) {
        WorkerPool own(k, call != nullptr ? call->cancellation() : nullptr,
                       call != nullptr ? call->worker_work() : default_worker_work);
        const Workers members(&own, own.size());
        for (std::size_t i = next++; i < count; i = next++) {
            if (members.stopped()) return;
            each(by_size[i], static_cast<std::int32_t>(g) * k, members.for_work(works[i]));
        }
    });
}

Status Growth::search_round(const std::vector<std::int32_t> &round) {
    std::vector<Status> outcomes(nodes_.size(), Status::ok);
    // Room for a subset split's sides and a split's surrogates, made here so
    // that the searches allocate nothing.
    for (const std::int32_t id : round)
        nodes_[id].findings.make_room(table_.side_room, table_.max_surrogates, table_.surrogate_room,
                                      table_.surrogates);
    const std::int32_t p = memory_.p;
    schedule(
        round, p, [p](std::int32_t size) { return NodeSearch::search_work(size, p); },
        [&](std::int32_t id, std::int32_t first_worker, Workers workers) {
            GrowingNode &node = nodes_[id];
            outcomes[id] = search_node(data_, memory_, node.range, may_search(node), first_worker, workers,
                                       node.findings);
            progress_.searched.fetch_add(1, std::memory_order_relaxed);
        });
    if (memory_.team.stopped()) return Status::cancelled;
    for (const std::int32_t id : round)
        if (outcomes[id] != Status::ok) return outcomes[id];
    return Status::ok;
}

void Growth::split_round(const std::vector<std::int32_t> &round) {
    // A partition passes over the node's rows once for each of the p + 1 tables.
    const double tables = static_cast<double>(memory_.p) + 1.0;
    schedule(
        round, tables, [tables](std::int32_t size) { return tables * size; },
        [&](std::int32_t id, std::int32_t first_worker, Workers workers) {
        const NodeFindings &f = nodes_[id].findings;
        nodes_[id].left_rows = f.answer.split.left;
        if (table_.surrogates)
            nodes_[id].left_rows =
                partition_node_routed(data_, memory_, nodes_[id].range, f.answer.split.variable - 1, f.answer, f.list,
                                      table_.categories_of.data(), first_worker, workers);
        else if (!f.answer.subset)
            partition_node(memory_, nodes_[id].range, f.answer.split.variable - 1, f.answer.split.left, first_worker,
                           workers);
        else
            partition_node_by_levels(data_, memory_, nodes_[id].range, f.answer.split.variable - 1, f.sides.data(),
                                     first_worker, workers);
    });
}

// The children of every node in `split`, left then right, in its order.
std::vector<std::int32_t> Growth::children_of(const std::vector<std::int32_t> &split) {
    std::vector<std::int32_t> created;
    for (const std::int32_t id : split) {
        const NodeRange range = nodes_[id].range;
        const std::int32_t middle = range.begin + nodes_[id].left_rows;
        for (const NodeRange child : {NodeRange{range.begin, middle}, NodeRange{middle, range.end}}) {
            GrowingNode node;
            node.range = child;
            node.depth = nodes_[id].depth + 1;
            node.parent = id;
            (nodes_[id].left < 0 ? nodes_[id].left : nodes_[id].right) = static_cast<std::int32_t>(nodes_.size());
            created.push_back(static_cast<std::int32_t>(nodes_.size()));
            nodes_.push_back(node);
        }
    }
    return created;
}

Status Growth::grow() {
    GrowingNode root;
    root.range = NodeRange{0, memory_.n};
    nodes_.push_back(root);
    std::vector<std::int32_t> round{0};
    std::int32_t leaves = 1;
    progress_.stage = VORN_STAGE_GROWING;
    while (!round.empty()) {
        progress_.depth = nodes_[round[0]].depth;
        const Status outcome = search_round(round);
        if (outcome != Status::ok) return outcome;
        if (nodes_.size() == 1) root_total_ = nodes_[0].findings.answer.criterion;
        std::vector<std::int32_t> split;
        if (control_.max_leaves == 0) {
            for (const std::int32_t id : round)
                if (splittable(nodes_[id])) split.push_back(id);
        } else if (leaves < control_.max_leaves) {
            // Best first: the leaf whose split lowers the criterion most, the
            // first made among equals.
            std::int32_t best = -1;
            for (std::int32_t id = 0; id < static_cast<std::int32_t>(nodes_.size()); ++id)
                if (nodes_[id].left < 0 && splittable(nodes_[id]) &&
                    (best < 0 || decrease(nodes_[id]) > decrease(nodes_[best])))
                    best = id;
            if (best >= 0) split.push_back(best);
        }
        split_round(split);
        if (memory_.team.stopped()) return Status::cancelled;
        leaves += static_cast<std::int32_t>(split.size());
        round = children_of(split);
        ++progress_.rounds;
        progress_.nodes = static_cast<std::int32_t>(nodes_.size());
        progress_.leaves = leaves;
    }
    return Status::ok;
}

// A split node's surrogates, each subset surrogate's sides over the
// categories of its variable, the observed rows by side and the blind side.
void Growth::add_surrogates(const NodeFindings &f, TreeNode &out) const {
    const SurrogateList &list = f.list;
    for (std::int32_t s = 0; s < list.count; ++s) {
        const Surrogate &surrogate = list.items[s];
        out.surrogates.push_back(surrogate);
        std::vector<LevelSide> sides;
        if (surrogate.subset) {
            const LevelSide *first = list.sides_of(s);
            sides.assign(first, first + table_.categories_of[static_cast<std::size_t>(surrogate.variable)]);
        }
        out.surrogate_sides.push_back(std::move(sides));
    }
    out.observed_left = list.left;
    out.observed_right = list.right;
    out.blind = list.blind();
}

TreeNode tree_node(const GrowingNode &node) {
    const NodeAnswer &f = node.findings.answer;
    TreeNode out;
    out.n = node.range.size();
    out.depth = node.depth;
    out.criterion = f.criterion;
    out.node_criterion = f.node_criterion;
    if (f.searched) {
        out.variable = f.split.variable;
        out.threshold = f.split.threshold;
        out.split_criterion = f.split.criterion;
        out.left_size = f.split.left;
        out.cutpoint = f.cutpoint;
        out.inclusive = f.inclusive;
        const std::vector<LevelSide> &sides = node.findings.sides;
        if (f.subset)
            for (std::size_t c = 0; c < sides.size(); ++c)
                if (sides[c] == LevelSide::left) out.left_levels.push_back(static_cast<std::int32_t>(c) + 1);
    }
    return out;
}

// Preorder numbers: a node, then its left subtree, then its right subtree.
void Growth::assemble(GrownTree &tree) const {
    std::vector<std::int32_t> number(nodes_.size(), -1), stack{0};
    while (!stack.empty()) {
        const std::int32_t id = stack.back();
        stack.pop_back();
        number[id] = static_cast<std::int32_t>(tree.nodes.size());
        tree.nodes.push_back(tree_node(nodes_[id]));
        if (nodes_[id].left >= 0) {
            stack.push_back(nodes_[id].right);
            stack.push_back(nodes_[id].left);
        }
    }
    tree.leaf_of.assign(static_cast<std::size_t>(memory_.n), -1);
    for (std::size_t id = 0; id < nodes_.size(); ++id) {
        TreeNode &out = tree.nodes[number[id]];
        const GrowingNode &node = nodes_[id];
        if (node.parent >= 0) out.parent = number[node.parent];
        if (node.left >= 0) {
            out.left = number[node.left];
            out.right = number[node.right];
            if (table_.surrogates) add_surrogates(node.findings, out);
            continue;
        }
        for (std::int32_t r = node.range.begin; r < node.range.end; ++r)
            tree.leaf_of[memory_.rows[static_cast<std::size_t>(r)]] = number[id];
    }
}

}  // namespace

namespace {


// The call's pool and hooks live here, so that every thread is joined and
// every block released before the call returns, whatever it ends in.
Status grow(const double *data, std::int32_t n, std::int32_t p, const TreeControl &control, GrownTree &tree,
            char (&reason)[reason_size]) {
    HostHooks hooks(control);
    WorkerPool pool(control.threads < 1 ? 1 : control.threads, &hooks.cancellation(), control.worker_work);
    const Workers threads(&pool, pool.size());
    const auto stopped = [&] {
        std::snprintf(reason, reason_size, "%s", "the call was stopped");
        return Status::cancelled;
    };
    if (!valid_input(data, n, p, control, threads, reason)) return threads.stopped() ? stopped() : Status::invalid_input;
    TreeTable table(control, p);
    if (table.nan == NanValues::missing && !any_missing_value(data, n, p, threads)) {
        if (threads.stopped()) return stopped();
        table.nan = NanValues::not_missing;
    }
    if (table.needs_default_weights() && !fill_default_weights(data, n, table, threads)) return stopped();
    const SplitTable split = table.split_table();
    hooks.progress().stage = VORN_STAGE_SORTING;
    // As many workers as their scratch allows and the work keeps busy, fewer
    // while their scratch cannot be had: the tree is the same for any number.
    TreeMemory memory;
    const auto take = [&](Workers granted) {
        return memory.allocate(n, split, granted) && presort(data, memory) && memory.allocate_search(split);
    };
    bool ready = take(threads);
    while (!ready && memory.workers > 1 && !threads.stopped()) {
        const std::int32_t fewer = memory.workers / 2;
        memory = TreeMemory{};
        ready = take(threads.at_most(fewer));
    }
    if (threads.stopped()) return stopped();
    if (!ready) {
        memory_refusal(reason, "the tree's scratch memory could not be allocated",
                      TreeMemory::bytes_needed(n, split, 1));
        return Status::out_of_memory;
    }
    Growth growth(data, control, table, memory, hooks.progress());
    const Status outcome = growth.grow();
    if (outcome == Status::cancelled) return stopped();
    if (outcome != Status::ok) {
        memory_refusal(reason, "a node's search could not allocate its scratch memory",
                      TreeMemory::bytes_needed(n, split, memory.workers));
        return outcome;
    }
    growth.assemble(tree);
    if (table.criterion == TableCriterion::mixed) tree.variable_weights = table.weights;
    hooks.report_done();
    return Status::ok;
}

}  // namespace

Status grow_tree(const double *data, std::int32_t n, std::int32_t p, const TreeControl &control, GrownTree &tree,
                 std::string &message) {
    tree = GrownTree{};
    char reason[reason_size] = "";
    Status status;
    try {
        status = grow(data, n, p, control, tree, reason);
    } catch (const std::bad_alloc &) {
        memory_refusal(reason, "the tree's memory could not be allocated", TreeMemory::bytes_needed(n, p, control, 1));
        status = Status::out_of_memory;
    } catch (...) {
        std::snprintf(reason, reason_size, "%s", "an unexpected failure inside the tree engine");
        status = Status::internal_error;
    }
    if (status != Status::ok) tree = GrownTree{};
    // The reason is handed on only where the message can take it: a
    // message that cannot grow stays empty rather than throwing.
    try {
        message = reason;
    } catch (...) {
        message.clear();
    }
    return status;
}

}  // namespace vorn::tree

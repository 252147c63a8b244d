/*
 * Turns nested scopes into a tree of timed nodes and writes that tree as an indented text report.
 * Entering a scope finds or makes its node and puts the scope innermost; leaving adds the elapsed
 * ticks and hands that place back to the parent, so scopes must end in reverse order of entry. The
 * tree, the innermost scope and the estimated cost per entry live in one shared state. A report
 * brings the running spans up to date, sums the overhead and only then derives percentages, which
 * read both.
 */
#include "tovik/profiler.h"

#include <cstdio>
#include <sstream>
#include <string>

#include "platform/clock.h"
#include "platform/paths.h"

namespace tovik {

namespace {

struct ProfilerState {
    ProfileNode root;
    ProfileScope* current = nullptr;
    std::uint64_t overhead_estimate = 0;
    bool overhead_measured = false;
};

ProfilerState& state() {
    static ProfilerState* s = new ProfilerState;  // scopes may end after other globals
    return *s;
}

}  // namespace

const ProcessorInfo& processor_info() {
    static const ProcessorInfo info;
    return info;
}

std::uint64_t profile_timer_now() {
    std::int64_t count = 0;
    if (platform::QueryPerformanceCounter(&count)) return static_cast<std::uint64_t>(count);
    // Milliseconds, which is why profile_clock_frequency falls back to 1000.
    return platform::GetTickCount();
}

std::uint64_t profile_clock_frequency() {
    static const std::uint64_t frequency = [] {
        std::int64_t f = 0;
        return platform::QueryPerformanceFrequency(&f) && f > 0 ? static_cast<std::uint64_t>(f) : 1000u;
    }();
    return frequency;
}

ProfileScope::ProfileScope(const char* name, bool always_show, bool top_level) : m_name(name) {
    enter(always_show, top_level);
}

ProfileScope::~ProfileScope() { leave(); }

void ProfileScope::enter(bool always_show, bool top_level) {
    if (m_active) return;
    ProfileTimer local;
    ProfilerState& s = state();
    m_parent = s.current;
    s.current = this;
    // A top-level scope hangs its node under the root, yet m_parent still names the enclosing
    // scope, so leave can restore it.
    ProfileNode& siblings_owner = (!m_parent || top_level) ? s.root : *m_parent->m_node;
    m_node = &siblings_owner.children[m_name];
    m_node->running_scope = this;

    if (!s.overhead_measured) {
        // Set before the probes run: each probe calls enter too and would otherwise start
        // measuring again without end.
        s.overhead_measured = true;
        s.overhead_estimate = 0;
        static const char measure_name[] = "one_profile_time_measure";
        ProfileTimer timer;
        for (int i = 0; i < 100; ++i) ProfileScope probe(measure_name);
        const std::uint64_t elapsed = timer.elapsed();
        const std::uint64_t charged = m_node->children[measure_name].overhead;
        // Keeps the cost the probes did not record themselves: 5000 ticks elapsed with 2000
        // charged gives 30 per scope.
        s.overhead_estimate = elapsed > charged ? (elapsed - charged) / 100 : 0;
    }

    if (always_show && !m_node->always_show) {
        m_node->always_show = true;
        // Marks the enclosing nodes so that write_node descends to this one even where they fall
        // below the threshold.
        for (ProfileScope* outer = m_parent; outer && !outer->m_node->expand; outer = outer->m_parent)
            outer->m_node->expand = true;
    }
    ++m_node->count;
    m_active = true;
    m_node->overhead += local.elapsed() + s.overhead_estimate;
    // Restarted last, so the cost of entering stays out of this scope's own time.
    m_timer.restart();
}

void ProfileScope::leave() {
    ProfileTimer local;
    if (m_active) {
        m_node->total += m_timer.elapsed();
        m_node->running_scope = nullptr;
        state().current = m_parent;
        m_active = false;
    }
    // Runs for an inactive scope too, so the node must outlive the ProfileScope object.
    m_node->overhead += local.elapsed();
}

namespace {

void bring_up_to_date(ProfileNode& parent) {
    for (auto& [name, node] : parent.children) {
        if (!node.running_scope) continue;
        ProfileTimer local;
        node.total += node.running_scope->timer().elapsed();
        // Restarting keeps a later leave from adding the same span twice: after 500 ticks are
        // added here, a leave 20 ticks later adds only 20.
        node.running_scope->timer().restart();
        bring_up_to_date(node);
        node.overhead += local.elapsed();
    }
}

// Ticks less the children's overhead, never below zero.
std::uint64_t corrected(const ProfileNode& node) {
    // A child's entry cost falls inside its parent's span but outside its own, so only the
    // children's overhead is taken off. Needs compute_overhead first.
    std::uint64_t children_overhead = 0;
    for (const auto& [name, child] : node.children) children_overhead += child.overhead_total;
    return node.total > children_overhead ? node.total - children_overhead : 0;
}

void compute_overhead(ProfileNode& node) {
    node.overhead_total = node.overhead;
    for (auto& [name, child] : node.children) {
        compute_overhead(child);
        node.overhead_total += child.overhead_total;
    }
}

// A report with nothing measured shows 0 % rather than dividing by zero.
void compute_percent(ProfileNode& node, std::uint64_t root_corrected) {
    node.percent = root_corrected ? static_cast<double>(corrected(node)) * 100.0 / static_cast<double>(root_corrected)
                                  : 0.0;
    for (auto& [name, child] : node.children) compute_percent(child, root_corrected);
}

double seconds(std::uint64_t ticks) {
    // The integer division cuts to whole milliseconds: at 10,000,000 ticks a second, 25,000,000
    // ticks give 2.5 and 9,999 give 0.
    return static_cast<double>(ticks * 1000 / profile_clock_frequency()) * 0.001;
}

void write_node(std::string& out, const std::string& indent, const char* name, const ProfileNode& node,
                float threshold) {
    char text[256];
    if (node.always_show || threshold <= node.percent) {
        const std::uint64_t own = corrected(node);
        const double time = seconds(own);
        out += indent;
        out += name;
        out += ": ";
        if (!node.children.empty()) {
            std::uint64_t children = 0;
            for (const auto& [child_name, child] : node.children) children += corrected(child);
            // The children's part of this node's time: 600 of 800 ticks shows as [75.00%].
            const double share = own ? static_cast<double>(children) * 100.0 / static_cast<double>(own) : 0.0;
            std::snprintf(text, sizeof text, "%0.2f%%[%0.2f]. time: %0.2f", node.percent, share, time);
        } else {
            std::snprintf(text, sizeof text, "%0.2f%%. time: %0.2f", node.percent, time);
        }
        out += text;
        if (node.count > 0) {
            // The average is in milliseconds, the time in seconds: 0.5 s over 20 entries gives
            // 25.00.
            std::snprintf(text, sizeof text, ". n: %d. average: %0.2f", node.count, time * 1000.0 / node.count);
            out += text;
        }
        out += '\n';
    }
    if (node.expand || threshold <= node.percent) {
        for (const auto& [child_name, child] : node.children) write_node(out, indent + "  ", child_name, child, threshold);
    }
}

// Nodes and their display flags stay, because running scopes hold pointers into the tree.
void reset_node(ProfileNode& node) {
    node.total = node.overhead_total = node.overhead = 0;
    node.percent = 0.0;
    node.count = 0;
    if (node.running_scope) {
        node.count = 1;
        node.running_scope->timer().restart();
    }
    for (auto& [name, child] : node.children) reset_node(child);
}

}  // namespace

void write_profile_report(float threshold) {
    ProfileNode& root = state().root;
    bring_up_to_date(root);

    // The root is never entered as a scope, so its total is rebuilt from its children for each
    // report.
    root.total = 0;
    for (const auto& [name, child] : root.children) root.total += child.total;
    root.overhead = 0;
    compute_overhead(root);
    compute_percent(root, corrected(root));

    std::FILE* file = platform::open_file("profile.log", "wb");
    if (!file) return;
    std::ostringstream lost;
    lost << "Time lost on profile: " << seconds(root.overhead_total) << '\n';
    std::string out = lost.str();
    write_node(out, "", "all", root, threshold);
    std::fwrite(out.data(), 1, out.size(), file);
    std::fclose(file);
}

void reset_profile() { reset_node(state().root); }

void clear_profile() {
    ProfilerState& s = state();
    // Destroys every node, so scopes that point to one must be gone before this. The next scope
    // entered measures the overhead afresh.
    s.root = ProfileNode{};
    s.current = nullptr;
    s.overhead_estimate = 0;
    s.overhead_measured = false;
}

}  // namespace tovik

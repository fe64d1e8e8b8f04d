#include "lab/measures.h"

#include <cmath>
#include <limits>

namespace lab {

namespace {

constexpr double z95 = 1.959963984540054; // the two-sided 95 % point of the normal law
constexpr double fixed_scale = 65536.0;
constexpr double unbounded = std::numeric_limits<double>::infinity();

using Real = long double;

// The two-sided 95 % point of Student's t law with `runs` - 1 degrees of freedom (Cornish-Fisher
// expansion: within 0.3 % from 4 degrees on, narrower below): few runs give a spread that is
// itself uncertain.
Real t95(Real runs) {
    const Real v = runs - 1;
    const Real z = z95, z3 = z * z * z, z5 = z3 * z * z, z7 = z5 * z * z;
    return z + (z3 + z) / (4 * v) + (5 * z5 + 16 * z3 + 3 * z) / (96 * v * v) +
           (3 * z7 + 19 * z5 + 17 * z3 - 15 * z) / (384 * v * v * v);
}

Real real(WideSum value) {
    return static_cast<Real>(value);
}

// One figure's sums over runs, as reals: sum(a) / sum(b) and the runs' own products.
struct Figure {
    Real a = 0, b = 0, aa = 0, ab = 0, bb = 0;
    Real ratio() const { return b != 0 ? a / b : 0; }
    // The sum over runs of (a - ratio * b) squared.
    Real residuals() const {
        const Real r = ratio();
        return std::fmax(Real{0}, aa - 2 * r * ab + r * r * bb);
    }
};

// The products of two figures' runs: a and b of the one with a and b of the other.
struct Cross {
    Real a_ca = 0, a_cb = 0, b_ca = 0, b_cb = 0;
};

Figure figure_of(const PooledRatio::Sums& s) {
    return {real(s.a), real(s.b), real(s.aa), real(s.ab), real(s.bb)};
}

Figure figure_of(const PooledRatio::PoolSums& s) {
    return {real(s.a), real(s.b), real(s.aa), real(s.ab), real(s.bb)};
}

// The shadow's pool without the shadow itself, and the products of the shadow with it.
void leave_out(const PooledRatio::Sums& own, const PooledRatio::PoolSums& pool, Figure& rest,
               Cross& cross) {
    rest.a = real(pool.a) - real(own.a);
    rest.b = real(pool.b) - real(own.b);
    rest.aa = real(pool.aa) - 2 * real(own.a_pa) + real(own.aa);
    rest.ab = real(pool.ab) - real(own.a_pb) - real(own.b_pa) + real(own.ab);
    rest.bb = real(pool.bb) - 2 * real(own.b_pb) + real(own.bb);
    cross.a_ca = real(own.a_pa) - real(own.aa);
    cross.a_cb = real(own.a_pb) - real(own.ab);
    cross.b_ca = real(own.b_pa) - real(own.ab);
    cross.b_cb = real(own.b_pb) - real(own.bb);
}

// The 95 % interval of scale * sum(a) / sum(b), from the spread of the runs' own a and b (the
// linearised variance of a ratio estimator): the runs are the independent units.
Interval ratio_interval_of(Real runs, const Figure& f, double scale) {
    if (runs < 2 || f.b <= 0) {
        return {-unbounded, unbounded};
    }
    const Real mean_b = f.b / runs;
    const Real half = t95(runs) * std::sqrt(f.residuals() / (runs * (runs - 1))) / mean_b;
    const auto r = static_cast<double>(f.ratio());
    return {scale * (r - static_cast<double>(half)), scale * (r + static_cast<double>(half))};
}

// The 95 % interval of k * ratio(x) - kc * ratio(c) for figures of the same runs, linearised as
// ratio_interval_of is.
Interval difference_interval(Real runs, const Figure& x, const Figure& c, const Cross& cross,
                             Real k, Real kc) {
    if (runs < 2 || x.b <= 0 || c.b <= 0) {
        return {-unbounded, unbounded};
    }
    const Real rx = x.ratio();
    const Real rc = c.ratio();
    const Real mx = x.b / runs;
    const Real mc = c.b / runs;
    const Real uv = cross.a_ca - rc * cross.a_cb - rx * cross.b_ca + rx * rc * cross.b_cb;
    const Real squares =
        std::fmax(Real{0}, k * k * x.residuals() / (mx * mx) - 2 * k * kc * uv / (mx * mc) +
                               kc * kc * c.residuals() / (mc * mc));
    const Real half = t95(runs) * std::sqrt(squares / (runs * (runs - 1)));
    const Real d = k * rx - kc * rc;
    return {static_cast<double>(d - half), static_cast<double>(d + half)};
}

// Trait t's figure, the control's (the pool, or for a shadow the other shadows) and their
// products.
void against_control(const PooledRatio& ratio, int t, Figure& own, Figure& control, Cross& cross) {
    const PooledRatio::Sums& s = ratio.traits[static_cast<std::size_t>(t)];
    own = figure_of(s);
    if (t >= trait_count) {
        leave_out(s, ratio.pool, control, cross);
        return;
    }
    control = figure_of(ratio.pool);
    cross = {real(s.a_pa), real(s.a_pb), real(s.b_pa), real(s.b_pb)};
}

Comparison compare(const PooledRatio& ratio, int t, Real runs, double scale) {
    Figure own, control;
    Cross cross;
    against_control(ratio, t, own, control, cross);
    Comparison c;
    c.value = scale * static_cast<double>(own.ratio());
    c.interval = ratio_interval_of(runs, own, scale);
    c.control = scale * static_cast<double>(control.ratio());
    c.difference = difference_interval(runs, own, control, cross, scale, scale);
    return c;
}

// The same through the selection coefficient of the share: its interval from the share's ends,
// the difference's by the slopes at the two shares.
Comparison compare_selection(const PooledRatio& ratio, int t, Real runs) {
    Figure own, control;
    Cross cross;
    against_control(ratio, t, own, control, cross);
    const auto p = static_cast<double>(own.ratio());
    const auto pc = static_cast<double>(control.ratio());
    const Interval share = ratio_interval_of(runs, own, 1);
    const auto slope = [](double at) {
        constexpr double step = 1e-6;
        return (selection_coefficient(at + step) - selection_coefficient(at - step)) / (2 * step);
    };
    Comparison c;
    c.value = selection_coefficient(p);
    c.interval = {selection_coefficient(share.low), selection_coefficient(share.high)};
    c.control = selection_coefficient(pc);
    const Interval d = difference_interval(runs, own, control, cross, slope(p), slope(pc));
    // Centred on the difference of the coefficients rather than of their tangents.
    const double centre = (d.low + d.high) / 2;
    c.difference = {d.low - centre + c.value - c.control, d.high - centre + c.value - c.control};
    return c;
}

} // namespace

std::int64_t to_fixed(double value) {
    return std::llround(value * fixed_scale);
}

double from_fixed(long double value) {
    return static_cast<double>(value / fixed_scale);
}

void PooledRatio::add_run(const std::array<std::int64_t, tracked_count>& a,
                          const std::array<std::int64_t, tracked_count>& b) {
    WideSum pa = 0, pb = 0;
    for (int t = trait_count; t < tracked_count; ++t) {
        pa += a[static_cast<std::size_t>(t)];
        pb += b[static_cast<std::size_t>(t)];
    }
    for (std::size_t t = 0; t < traits.size(); ++t) {
        Sums& s = traits[t];
        const WideSum x = a[t], y = b[t];
        s.a += x;
        s.b += y;
        s.aa += x * x;
        s.ab += x * y;
        s.bb += y * y;
        s.a_pa += x * pa;
        s.a_pb += x * pb;
        s.b_pa += y * pa;
        s.b_pb += y * pb;
    }
    pool.a += pa;
    pool.b += pb;
    pool.aa += pa * pa;
    pool.ab += pa * pb;
    pool.bb += pb * pb;
}

void PooledRatio::add(const PooledRatio& other) {
    for (std::size_t t = 0; t < traits.size(); ++t) {
        Sums& s = traits[t];
        const Sums& o = other.traits[t];
        s.a += o.a;
        s.b += o.b;
        s.aa += o.aa;
        s.ab += o.ab;
        s.bb += o.bb;
        s.a_pa += o.a_pa;
        s.a_pb += o.a_pb;
        s.b_pa += o.b_pa;
        s.b_pb += o.b_pb;
    }
    pool.a += other.pool.a;
    pool.b += other.pool.b;
    pool.aa += other.pool.aa;
    pool.ab += other.pool.ab;
    pool.bb += other.pool.bb;
}

void ControlTotals::add(const ControlTotals& other) {
    runs += other.runs;
    deaths.add(other.deaths);
    children.add(other.children);
    littermates.add(other.littermates);
    for (std::size_t t = 0; t < littermate_weight.size(); ++t) {
        littermate_weight[t] += other.littermate_weight[t];
    }
    pool_littermate_weight += other.pool_littermate_weight;
    late_births.add(other.late_births);
    living_at_end.add(other.living_at_end);
    for (std::size_t group = 0; group < crude.size(); ++group) {
        crude[group].add(other.crude[group]);
    }
    litters += other.litters;
    followed_frames += other.followed_frames;
    unfinished_litters += other.unfinished_litters;
}

const char* verdict_text(Verdict verdict) {
    switch (verdict) {
    case Verdict::selected_for: return "selected for";
    case Verdict::selected_against: return "selected against";
    case Verdict::inconclusive: return "inconclusive";
    }
    return "inconclusive";
}

Verdict verdict_against_control(const Comparison& littermates, const Comparison& deaths,
                                const Comparison& children) {
    const auto above = [](const Comparison& c) { return c.difference.low > 0; };
    const auto below = [](const Comparison& c) { return c.difference.high < 0; };
    if (above(littermates) && !above(deaths) && !below(children)) {
        return Verdict::selected_for;
    }
    if (below(littermates) && !below(deaths) && !above(children)) {
        return Verdict::selected_against;
    }
    return Verdict::inconclusive;
}

double selection_coefficient(double p) {
    // The carriers' share among the parents that the rule's pull turns into p.
    const double q = (8 * p - 1) / 6;
    if (!(q > 0 && q < 1)) {
        return std::nan("");
    }
    return (q - p) / (p * (1 - q));
}

ControlMeasures control_measures(const ControlTotals& totals, int t) {
    const auto runs = static_cast<Real>(totals.runs);
    ControlMeasures m;
    m.deaths = compare(totals.deaths, t, runs, 1);
    m.children = compare(totals.children, t, runs, 1);
    m.littermates = compare(totals.littermates, t, runs, 1);
    const auto index = static_cast<std::size_t>(t);
    const Real weight = real(totals.littermate_weight[index]);
    if (weight > 0) {
        m.littermate_carriers =
            static_cast<double>(real(totals.littermates.traits[index].a) / weight);
        m.littermate_non_carriers =
            static_cast<double>(real(totals.littermates.traits[index].b) / weight);
    }
    m.selection = compare_selection(totals.late_births, t, runs);
    m.share_at_end = compare(totals.living_at_end, t, runs, 100);
    m.verdict = verdict_against_control(m.littermates, m.deaths, m.children);
    return m;
}

ControlMeasures pooled_control_measures(const ControlTotals& totals) {
    const auto runs = static_cast<Real>(totals.runs);
    const auto pooled = [runs](const PooledRatio& ratio, double scale) {
        const Figure f = figure_of(ratio.pool);
        Comparison c;
        c.value = scale * static_cast<double>(f.ratio());
        c.interval = ratio_interval_of(runs, f, scale);
        c.control = c.value;
        c.difference = {0, 0};
        return c;
    };
    ControlMeasures m;
    m.deaths = pooled(totals.deaths, 1);
    m.children = pooled(totals.children, 1);
    m.littermates = pooled(totals.littermates, 1);
    const Real weight = real(totals.pool_littermate_weight);
    if (weight > 0) {
        m.littermate_carriers = static_cast<double>(real(totals.littermates.pool.a) / weight);
        m.littermate_non_carriers = static_cast<double>(real(totals.littermates.pool.b) / weight);
    }
    m.share_at_end = pooled(totals.living_at_end, 100);
    const Figure late = figure_of(totals.late_births.pool);
    const Interval share = ratio_interval_of(runs, late, 1);
    m.selection.value = selection_coefficient(static_cast<double>(late.ratio()));
    m.selection.interval = {selection_coefficient(share.low), selection_coefficient(share.high)};
    m.selection.control = m.selection.value;
    m.verdict = control_measures(totals, trait_count).verdict;
    return m;
}

} // namespace lab

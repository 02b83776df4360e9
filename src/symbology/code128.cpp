#include "symbology/code128.hpp"

#include "base/chars.hpp"
#include "symbology/elements.hpp"

#include <cstdint>
#include <utility>

namespace barpic {

namespace {

constexpr int digits_sum(int widths) {
    int sum = 0;
    for (; widths > 0; widths /= 10)
        sum += widths % 10;
    return sum;
}

// Bars are the 1st, 3rd and 5th digits from the left, so of six digits the 6th, 4th and 2nd
// from the right.
constexpr int bar_modules(int widths) {
    return widths / 100000 % 10 + widths / 1000 % 10 + widths / 10 % 10;
}

constexpr bool table_is_well_formed() {
    for (size_t v = 0; v + 1 < tbl128_values.size(); ++v) {
        const int w = tbl128_values[v];
        // Six elements of 1 to 4 modules, 11 in all, the bars an even number (the parity that
        // makes every character self-checking).
        if (w < 111111 || w > 444444 || digits_sum(w) != 11 || bar_modules(w) % 2 != 0)
            return false;
        for (int rest = w; rest > 0; rest /= 10)
            if (rest % 10 < 1 || rest % 10 > 4)
                return false;
    }
    return digits_sum(tbl128_values[code128::stop]) == 13;
}
static_assert(table_is_well_formed(), "a Code 128 pattern is not 11 modules of 1 to 4 each");

enum Set { set_a, set_b, set_c };

// How many units a symbol character of `set` takes at `i`, 0 when it cannot start there.
size_t takes(Set set, const std::vector<int> &units, size_t i) {
    const int u = units[i];
    if (u == fnc1_unit)
        return 1;
    auto digit = [](int c) { return c >= '0' && c <= '9'; };
    switch (set) {
    case set_a:
        return u >= 0 && u <= 95 ? 1 : 0;
    case set_b:
        return u >= 32 && u <= 127 ? 1 : 0;
    case set_c:
        return i + 1 < units.size() && digit(u) && digit(units[i + 1]) ? 2 : 0;
    }
    return 0;
}

int value_in(Set set, const std::vector<int> &units, size_t i) {
    const int u = units[i];
    if (u == fnc1_unit)
        return code128::fnc1;
    switch (set) {
    case set_a:
        return u < 32 ? u + 64 : u - 32;
    case set_b:
        return u - 32;
    case set_c:
        return (u - '0') * 10 + (units[i + 1] - '0');
    }
    return 0;
}

// What a step of the encodation does at a character.
enum class Step : uint8_t { stay, shift, latch_c, latch_b, latch_a };

struct Cost {
    size_t characters = 0;
    size_t changes = 0;

    bool operator<(const Cost &o) const {
        return characters != o.characters ? characters < o.characters : changes < o.changes;
    }
    Cost plus(size_t c, size_t ch) const { return {characters + c, changes + ch}; }
};

constexpr size_t unreachable = size_t(-1) / 4;

Set latch_target(Step step) {
    return step == Step::latch_c ? set_c : step == Step::latch_b ? set_b : set_a;
}

} // namespace

namespace code128 {

std::vector<int> widths(int value) {
    std::vector<int> out;
    for (int w = tbl128_values.at(size_t(value)); w > 0; w /= 10)
        out.insert(out.begin(), w % 10);
    return out;
}

int check_value(const std::vector<int> &values) {
    long sum = 0;
    for (size_t i = 0; i < values.size(); ++i)
        sum = (sum + long(values[i]) * long(i == 0 ? 1 : i)) % 103;
    return int(sum);
}

} // namespace code128

std::vector<int> code128_values(const std::vector<int> &units) {
    using namespace code128;
    const size_t n = units.size();
    // Backwards from the end: the cheapest way to encode units i.. while in set s, and its first
    // step. A step takes at most two units, so the costs of three positions are kept; the steps
    // of all, a byte a set, for the way forwards.
    std::vector<std::array<Step, 3>> steps(n);
    std::array<std::array<Cost, 3>, 3> ring{};
    auto cost = [&](size_t i, Set s) { return i == n ? Cost{} : ring[i % 3][s]; };
    for (size_t i = n; i-- > 0;) {
        for (Set s : {set_a, set_b, set_c}) {
            Cost best{unreachable, 0};
            Step chosen = Step::stay;
            auto consider = [&](Step step, Cost c) {
                if (c < best) {
                    best = c;
                    chosen = step;
                }
            };
            if (size_t k = takes(s, units, i))
                consider(Step::stay, cost(i + k, s).plus(1, 0));
            if (s != set_c && units[i] != fnc1_unit) {
                const Set other = s == set_a ? set_b : set_a;
                if (takes(other, units, i))
                    consider(Step::shift, cost(i + 1, s).plus(2, 1));
            }
            for (Step step : {Step::latch_c, Step::latch_b, Step::latch_a}) {
                const Set t = latch_target(step);
                if (t == s)
                    continue;
                if (size_t k = takes(t, units, i))
                    consider(step, cost(i + k, t).plus(2, 1));
            }
            ring[i % 3][s] = best;
            steps[i][s] = chosen;
        }
    }

    Set set = set_c;
    for (Set s : {set_b, set_a})
        if (cost(0, s) < cost(0, set))
            set = s;
    std::vector<int> values{set == set_a ? start_a : set == set_b ? start_b : start_c};
    for (size_t i = 0; i < n;) {
        const Step step = steps[i][set];
        if (step == Step::shift) {
            values.push_back(shift);
            values.push_back(value_in(set == set_a ? set_b : set_a, units, i));
            ++i;
            continue;
        }
        if (step != Step::stay) {
            set = latch_target(step);
            values.push_back(set == set_c ? code_c : set == set_b ? code_b : code_a);
        }
        values.push_back(value_in(set, units, i));
        i += takes(set, units, i);
    }
    return values;
}

std::vector<int> code128_units(std::string_view data, Findings &findings) {
    std::vector<int> units;
    const Chars chars(data);
    chars.for_each([&](std::string_view ch, size_t position) {
        if (ch.size() == 1 && static_cast<unsigned char>(ch[0]) < 128) {
            units.push_back(static_cast<unsigned char>(ch[0]));
            return;
        }
        findings.add("Code 128 cannot encode \"" + escaped(ch, chars.utf8()) + "\" at position " +
                         std::to_string(position) + " (ASCII 0 to 127 only)",
                     "left out of the symbol");
    });
    return units;
}

void draw_code128(BarJob &job, LinearPen &out, std::vector<int> values) {
    values.push_back(code128::check_value(values));
    values.push_back(code128::stop);
    leading_quiet_zone(job, out);
    for (int v : values) {
        bool bar = true;
        for (int modules : code128::widths(v)) {
            bar_m_prn(job, out, modules, bar ? dark : light);
            bar = !bar;
        }
    }
    bar_q_prn(job, out);
}

Encoding bar_prn128(const BarJob &given) {
    BarJob job = given;
    LinearPen out;
    job.bar_ext = 0;
    Findings findings;
    if (job.bar_data.empty())
        findings.add("Code 128 data is empty",
                     "drawn as the start, check and stop characters alone");
    const std::vector<int> units = code128_units(job.bar_data, findings);
    const std::string completed = job.bar_data;
    job.bar_data.clear();

    draw_code128(job, out, code128_values(units));
    out.whole_quiet_zones(job.q_width, job.cur_x - quiet_zone_columns);
    if (job.text_sw == 0)
        prt_out(job, out, completed);
    return {out.finish(job, completed, text_band_rows), std::move(findings)};
}

} // namespace barpic

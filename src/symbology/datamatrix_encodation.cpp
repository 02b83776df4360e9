#include "symbology/datamatrix_encodation.hpp"

#include <array>
#include <limits>

namespace barpic {

namespace {

// The codewords of ASCII encodation (ISO/IEC 16022) that switch scheme, shift or pad.
constexpr uint8_t latch_c40 = 230, latch_base256 = 231, fnc1_codeword = 232, upper_shift = 235,
                  latch_x12 = 238, latch_text = 239, latch_edifact = 240, pad = 129,
                  unlatch_codeword = 254;
constexpr int edifact_unlatch = 31;

// The states of the dynamic programme: ASCII, then C40, Text and X12 with 0 to 2 values of the
// current triple pending, then EDIFACT with 0 to 3 values of the current group of four pending.
// Base 256 runs are edges from ASCII to ASCII: their length field ends them.
enum Scheme { ascii, c40, text, x12, edifact };
constexpr int states = 1 + 3 + 3 + 3 + 4;
constexpr std::array<Scheme, states> scheme_of = {
    ascii, c40, c40, c40, text, text, text, x12, x12, x12, edifact, edifact, edifact, edifact};
constexpr std::array<int, 5> first_state = {0, 1, 4, 7, 10};
constexpr int pending_of(int s) {
    return s - first_state[scheme_of[size_t(s)]];
}
constexpr bool triples(Scheme m) {
    return m == c40 || m == text || m == x12;
}
constexpr uint8_t latch_to(Scheme m) {
    return m == c40 ? latch_c40 : m == text ? latch_text : m == x12 ? latch_x12 : latch_edifact;
}

constexpr bool is_digit(int u) {
    return u >= '0' && u <= '9';
}

// The values of one unit in C40 or Text (Annex C, Tables C.1 and C.2): the basic set takes one
// value; shift 1 (value 0) the controls, shift 2 (value 1) punctuation and FNC1 (27), shift 3
// (value 2) the rest of ASCII; a byte above 127 is shift 2, upper shift (30), then the values of
// the byte less 128. Text swaps upper and lower case letters.
void c40_values(int u, bool text_set, std::vector<int> &out) {
    if (u == dm_fnc1) {
        out.insert(out.end(), {1, 27});
        return;
    }
    if (u >= 128) {
        out.insert(out.end(), {1, 30});
        u -= 128;
    }
    const bool upper = u >= 'A' && u <= 'Z', lower = u >= 'a' && u <= 'z';
    if (u == ' ')
        out.push_back(3);
    else if (is_digit(u))
        out.push_back(u - '0' + 4);
    else if (upper && !text_set)
        out.push_back(u - 'A' + 14);
    else if (lower && text_set)
        out.push_back(u - 'a' + 14);
    else if (u < 32)
        out.insert(out.end(), {0, u});
    else if (u <= 47)
        out.insert(out.end(), {1, u - 33});
    else if (u <= 64)
        out.insert(out.end(), {1, u - 58 + 15});
    else if (u <= 95 && !upper)
        out.insert(out.end(), {1, u - 91 + 22});
    else if (u == 96)
        out.insert(out.end(), {2, 0});
    else if (upper || lower)
        out.insert(out.end(), {2, u - (upper ? 'A' : 'a') + 1});
    else
        out.insert(out.end(), {2, u - 123 + 27});
}

int c40_count(int u, bool text_set) {
    std::vector<int> v;
    c40_values(u, text_set, v);
    return int(v.size());
}

// X12: CR, "*", ">", space, digits and capitals, one value each; -1 for the rest.
int x12_value(int u) {
    switch (u) {
    case 13:
        return 0;
    case '*':
        return 1;
    case '>':
        return 2;
    case ' ':
        return 3;
    }
    if (is_digit(u))
        return u - '0' + 4;
    if (u >= 'A' && u <= 'Z')
        return u - 'A' + 14;
    return -1;
}

// EDIFACT: ASCII 32 to 94 as their low six bits.
bool edifact_holds(int u) {
    return u >= 32 && u <= 94;
}

int ascii_cost(int u) {
    return u >= 128 && u != dm_fnc1 ? 2 : 1;
}

// Codewords of an EDIFACT group of `values` values cut short by the unlatch, which the group
// takes as one more value, to a whole codeword.
constexpr int edifact_unlatch_cost(int pending) {
    return ((pending + 1) * 6 + 7) / 8;
}

constexpr int unreached = std::numeric_limits<int>::max() / 2;

// How a state was reached: its predecessor and the step between them.
enum class Step : uint8_t { none, shift, unit, digit_pair, base256 };
struct Back {
    int position = -1;
    int8_t state = -1;
    Step step = Step::none;
};

// How the codewords end in a symbol of a given capacity.
enum class Ending {
    none,
    at_end,        // the data ends in the state; unlatch or pad as the capacity asks
    implied_ascii, // the scheme falls back to ASCII for its last one or two codewords
    base256_to_end // a Base 256 run whose length field says "to the end of the symbol"
};

struct Plan {
    std::span<const int> units;
    size_t head = 0;
    std::vector<std::array<int, states>> cost;
    std::vector<std::array<Back, states>> back;
    std::vector<int> ascii_rest; // fewest ASCII codewords from a position to the end
    std::vector<int> last_fnc1;  // the last FNC1 before a position, -1 for none
};

void relax(Plan &p, size_t to, int s, int value, size_t from, int from_state, Step step) {
    if (value < p.cost[to][size_t(s)]) {
        p.cost[to][size_t(s)] = value;
        p.back[to][size_t(s)] = {int(from), int8_t(from_state), step};
    }
}

// Fewest codewords to reach each state at each position, the head already written in ASCII.
Plan make_plan(size_t head, std::span<const int> units) {
    Plan p;
    p.units = units;
    p.head = head;
    const size_t n = units.size();
    std::array<int, states> none;
    none.fill(unreached);
    p.cost.assign(n + 1, none);
    p.back.assign(n + 1, {});
    p.ascii_rest.assign(n + 2, 0);
    for (size_t i = n; i-- > 0;) {
        int best = ascii_cost(units[i]) + p.ascii_rest[i + 1];
        if (i + 1 < n && is_digit(units[i]) && is_digit(units[i + 1]))
            best = std::min(best, 1 + p.ascii_rest[i + 2]);
        p.ascii_rest[i] = best;
    }
    p.last_fnc1.assign(n + 1, -1);
    for (size_t i = 0; i < n; ++i)
        p.last_fnc1[i + 1] = units[i] == dm_fnc1 ? int(i) : p.last_fnc1[i];

    p.cost[0][0] = int(head);
    // Base 256's length field is one codeword to 249 bytes, two from 250. The best start of a
    // run of 250 bytes or more: its length field is two codewords whatever the length, so the start
    // with the least ASCII cost less its position wins.
    int far_start = -1;
    for (size_t i = 0; i <= n; ++i) {
        auto &here = p.cost[i];
        // A Base 256 run from an earlier position ends here, back in ASCII: from each of the
        // last 249 positions, one codeword of length, and from the best start before those.
        const int first = p.last_fnc1[i] + 1;
        for (int from = int(i) - 1; from >= first && from > int(i) - 250; --from) {
            const size_t length = i - size_t(from);
            const int c = p.cost[size_t(from)][0];
            if (c < unreached)
                relax(p, i, 0, c + 2 + int(length), size_t(from), 0, Step::base256);
        }
        if (const int newest = int(i) - 250; newest >= first) {
            const auto score = [&](int from) {
                const int c = p.cost[size_t(from)][0];
                return c >= unreached ? unreached : c - from;
            };
            if (far_start < first || score(newest) < score(far_start))
                far_start = newest;
            if (score(far_start) < unreached)
                relax(p, i, 0, p.cost[size_t(far_start)][0] + 3 + int(i) - far_start,
                      size_t(far_start), 0, Step::base256);
        }
        // Back to ASCII, then on to another scheme. At the end of the data the unlatch of a
        // part-filled EDIFACT group depends on the capacity, which the endings weigh.
        for (int s = 1; s < states; ++s) {
            const Scheme m = scheme_of[size_t(s)];
            const int pending = pending_of(s);
            if (here[size_t(s)] >= unreached)
                continue;
            if (triples(m) && pending == 0)
                relax(p, i, 0, here[size_t(s)] + 1, i, s, Step::shift);
            else if (m == edifact && (pending == 0 || i < n))
                relax(p, i, 0, here[size_t(s)] + edifact_unlatch_cost(pending), i, s, Step::shift);
        }
        if (i == n)
            break;
        for (Scheme m : {c40, text, x12, edifact})
            if (here[0] < unreached)
                relax(p, i, first_state[m], here[0] + 1, i, 0, Step::shift);

        const int u = units[i];
        if (here[0] < unreached) {
            relax(p, i + 1, 0, here[0] + ascii_cost(u), i, 0, Step::unit);
            if (i + 1 < n && is_digit(u) && is_digit(units[i + 1]))
                relax(p, i + 2, 0, here[0] + 1, i, 0, Step::digit_pair);
        }
        for (int s = 1; s < states; ++s) {
            const int c = here[size_t(s)];
            if (c >= unreached)
                continue;
            const Scheme m = scheme_of[size_t(s)];
            const int pending = pending_of(s);
            if (m == c40 || m == text) {
                const int k = pending + c40_count(u, m == text);
                relax(p, i + 1, first_state[m] + k % 3, c + 2 * (k / 3), i, s, Step::unit);
            } else if (m == x12 && x12_value(u) >= 0) {
                const int k = pending + 1;
                relax(p, i + 1, first_state[m] + k % 3, c + 2 * (k / 3), i, s, Step::unit);
            } else if (m == edifact && edifact_holds(u)) {
                const int k = pending + 1;
                relax(p, i + 1, first_state[m] + k % 4, c + 3 * (k / 4), i, s, Step::unit);
            }
        }
    }
    return p;
}

struct Choice {
    Ending ending = Ending::none;
    size_t position = 0;
    int state = 0;
    size_t used = 0;
};

// The ending with the fewest codewords that fits `capacity`, if any.
Choice best_ending(const Plan &p, int capacity) {
    Choice best;
    auto consider = [&](Ending e, size_t position, int s, long used) {
        if (used <= capacity && (best.ending == Ending::none || size_t(used) < best.used))
            best = {e, position, s, size_t(used)};
    };
    const size_t n = p.units.size();
    for (size_t i = 0; i <= n; ++i) {
        for (int s = 0; s < states; ++s) {
            const int c = p.cost[i][size_t(s)];
            if (c >= unreached)
                continue;
            const Scheme m = scheme_of[size_t(s)];
            const int pending = pending_of(s);
            const int room = capacity - c;
            if (i == n) {
                // The unlatch before the padding, where the reader does not return to ASCII
                // by itself.
                if (m == ascii)
                    consider(Ending::at_end, i, s, c);
                else if (triples(m) && pending == 0)
                    consider(Ending::at_end, i, s, c + (room >= 2 ? 1 : 0));
                else if (m == edifact && pending == 0)
                    consider(Ending::at_end, i, s, c + (room >= 3 ? 1 : 0));
                // C40 and Text complete a triple of two values with a shift 1, as their end-of-data
                // rule says.
                else if ((m == c40 || m == text) && pending == 2)
                    consider(Ending::at_end, i, s, c + 2 + (room - 2 >= 2 ? 1 : 0));
                // An unlatch group needs three codewords left, or the reader takes its
                // codewords for ASCII.
                else if (m == edifact && room >= 3)
                    consider(Ending::at_end, i, s, c + edifact_unlatch_cost(pending));
            }
            // With one codeword left after a whole triple (C40, Text, X12), or one or two after
            // a whole EDIFACT group, the reader returns to ASCII unbidden.
            if (i < n && pending == 0 && p.ascii_rest[i] <= room &&
                ((triples(m) && room == 1) || (m == edifact && room <= 2)))
                consider(Ending::implied_ascii, i, s, c + p.ascii_rest[i]);
            // A Base 256 run of 250 bytes or more costs one codeword less when it fills the
            // symbol: its length field is then 0.
            if (m == ascii && n - i >= 250 && p.last_fnc1[n] < int(i) &&
                c + 2 + int(n - i) == capacity)
                consider(Ending::base256_to_end, i, s, capacity);
        }
    }
    return best;
}

// Writes the codewords the plan chose, then pads them to the capacity.
class Writer {
public:
    Writer(std::span<const uint8_t> head, std::span<const int> units, int capacity)
        : units_(units), capacity_(size_t(capacity)), out_(head.begin(), head.end()) {}

    void ascii_unit(int u) {
        if (u == dm_fnc1)
            out_.push_back(fnc1_codeword);
        else if (u >= 128)
            out_.insert(out_.end(), {upper_shift, uint8_t(u - 128 + 1)});
        else
            out_.push_back(uint8_t(u + 1));
    }
    void digit_pair(int a, int b) { out_.push_back(uint8_t(130 + (a - '0') * 10 + (b - '0'))); }

    void latch(Scheme m) {
        out_.push_back(latch_to(m));
        values_.clear();
    }
    void unit(Scheme m, int u) {
        if (m == c40 || m == text)
            c40_values(u, m == text, values_);
        else if (m == x12)
            values_.push_back(x12_value(u));
        else
            values_.push_back(u & 0x3f);
        flush_whole(m);
    }
    // Back to ASCII: the unlatch, unless the reader returns there by itself.
    void unlatch(Scheme m) {
        if (triples(m)) {
            if (m != x12 && values_.size() == 2) {
                values_.push_back(0);
                flush_whole(m);
            }
            if (capacity_ - out_.size() > 1)
                out_.push_back(unlatch_codeword);
        } else {
            if (values_.empty() && capacity_ - out_.size() <= 2)
                return;
            values_.push_back(edifact_unlatch);
            uint32_t bits = 0;
            for (size_t k = 0; k < 4; ++k)
                bits = bits << 6 | uint32_t(k < values_.size() ? values_[k] : 0);
            const size_t bytes = (values_.size() * 6 + 7) / 8;
            for (size_t k = 0; k < bytes; ++k)
                out_.push_back(uint8_t(bits >> (16 - 8 * k)));
            values_.clear();
        }
    }
    void base256(size_t from, size_t to, bool to_end) {
        out_.push_back(latch_base256);
        const size_t length = to - from;
        if (to_end)
            randomized(0);
        else if (length <= 249)
            randomized(int(length));
        else {
            randomized(int(length / 250 + 249));
            randomized(int(length % 250));
        }
        for (size_t i = from; i < to; ++i)
            randomized(units_[i]);
    }

    // The first pad is 129; the rest are scrambled by the 253-state algorithm (Annex B.1) so
    // that long runs of padding do not repeat one pattern.
    DmCodewords finish() {
        DmCodewords d;
        d.used = out_.size();
        if (out_.size() < capacity_)
            out_.push_back(pad);
        while (out_.size() < capacity_) {
            const int position = int(out_.size()) + 1;
            int v = pad + (149 * position) % 253 + 1;
            out_.push_back(uint8_t(v > 254 ? v - 254 : v));
        }
        d.codewords = std::move(out_);
        return d;
    }

private:
    // Base 256 codewords are scrambled by the 255-state algorithm (Annex B.2) by position.
    void randomized(int v) {
        const int position = int(out_.size()) + 1;
        const int r = v + (149 * position) % 255 + 1;
        out_.push_back(uint8_t(r <= 255 ? r : r - 256));
    }
    void flush_whole(Scheme m) {
        const size_t group = m == edifact ? 4 : 3;
        while (values_.size() >= group) {
            if (m == edifact) {
                const uint32_t bits =
                    uint32_t(values_[0] << 18 | values_[1] << 12 | values_[2] << 6 | values_[3]);
                out_.insert(out_.end(), {uint8_t(bits >> 16), uint8_t(bits >> 8), uint8_t(bits)});
            } else {
                const int v = 1600 * values_[0] + 40 * values_[1] + values_[2] + 1;
                out_.insert(out_.end(), {uint8_t(v / 256), uint8_t(v % 256)});
            }
            values_.erase(values_.begin(), values_.begin() + long(group));
        }
    }

    std::span<const int> units_;
    size_t capacity_;
    std::vector<uint8_t> out_;
    std::vector<int> values_;
};

struct Node {
    size_t position;
    int state;
    Step step;
};

// The path from the start to (position, state), first step first.
std::vector<Node> path_to(const Plan &p, size_t position, int s) {
    std::vector<Node> nodes;
    while (true) {
        const Back b = p.back[position][size_t(s)];
        nodes.push_back({position, s, b.step});
        if (b.step == Step::none)
            break;
        position = size_t(b.position);
        s = b.state;
    }
    return {nodes.rbegin(), nodes.rend()};
}

DmCodewords write(const Plan &p, std::span<const uint8_t> head, const Choice &choice,
                  int capacity) {
    Writer w(head, p.units, capacity);
    const auto nodes = path_to(p, choice.position, choice.state);
    for (size_t k = 1; k < nodes.size(); ++k) {
        const Node &from = nodes[k - 1], &to = nodes[k];
        const Scheme m_from = scheme_of[size_t(from.state)], m_to = scheme_of[size_t(to.state)];
        switch (to.step) {
        case Step::shift:
            if (m_to == ascii)
                w.unlatch(m_from);
            else
                w.latch(m_to);
            break;
        case Step::unit:
            if (m_to == ascii)
                w.ascii_unit(p.units[from.position]);
            else
                w.unit(m_to, p.units[from.position]);
            break;
        case Step::digit_pair:
            w.digit_pair(p.units[from.position], p.units[from.position + 1]);
            break;
        case Step::base256:
            w.base256(from.position, to.position, false);
            break;
        case Step::none:
            break;
        }
    }
    const Scheme last = scheme_of[size_t(choice.state)];
    const size_t n = p.units.size();
    switch (choice.ending) {
    case Ending::at_end:
        if (last != ascii)
            w.unlatch(last);
        break;
    case Ending::implied_ascii:
        // The rest in ASCII without an unlatch: the reader is back in ASCII already.
        for (size_t i = choice.position; i < n;) {
            if (i + 1 < n && is_digit(p.units[i]) && is_digit(p.units[i + 1]) &&
                p.ascii_rest[i] == 1 + p.ascii_rest[i + 2]) {
                w.digit_pair(p.units[i], p.units[i + 1]);
                i += 2;
            } else {
                w.ascii_unit(p.units[i]);
                ++i;
            }
        }
        break;
    case Ending::base256_to_end:
        w.base256(choice.position, n, true);
        break;
    case Ending::none:
        break;
    }
    return w.finish();
}

} // namespace

std::optional<DmCodewords> dm_encode(std::span<const uint8_t> head, std::span<const int> units,
                                     std::span<const int> capacities) {
    const Plan p = make_plan(head.size(), units);
    for (size_t k = 0; k < capacities.size(); ++k) {
        const Choice choice = best_ending(p, capacities[k]);
        if (choice.ending == Ending::none)
            continue;
        DmCodewords d = write(p, head, choice, capacities[k]);
        d.capacity_index = k;
        return d;
    }
    return std::nullopt;
}

size_t dm_min_codewords(std::span<const uint8_t> head, std::span<const int> units) {
    const Plan p = make_plan(head.size(), units);
    // Ending in ASCII always fits; the other endings save a few codewords at most (an unlatch,
    // an EDIFACT group, a length codeword).
    const int ascii_end = p.cost[units.size()][0];
    for (int c = std::max(0, ascii_end - 4); c < ascii_end; ++c)
        if (best_ending(p, c).ending != Ending::none)
            return size_t(c);
    return size_t(ascii_end);
}

} // namespace barpic

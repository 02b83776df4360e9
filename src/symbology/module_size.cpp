#include "symbology/module_size.hpp"

#include "base/geometry.hpp"
#include "symbology/payment.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace barpic {

namespace {

constexpr double mm_per_inch = 25.4;

} // namespace

const ModuleRange *module_range(int code_type) {
    const Symbology *s = find_symbology(code_type);
    return s && !s->module_range.symbology.empty() ? &s->module_range : nullptr;
}

int dots_for_module(double mm, double dpi) {
    const double dots = std::floor(mm * dpi / mm_per_inch + 0.5);
    return dots < 1 ? 1 : dots > 1e6 ? 1000000 : int(dots);
}

double module_mm(int dots, double dpi) {
    return dots * mm_per_inch / dpi;
}

std::string mm_text(double mm) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f mm", mm);
    return buf;
}

void add_module_findings(Findings &findings, int code_type, int scale, int dpi) {
    const ModuleRange *range = module_range(code_type);
    if (!range)
        return;
    const double mm = module_mm(scale, dpi);
    // A hair of slack: 0.330 mm × 80 % is 0.264 mm, which a module of exactly that size meets.
    constexpr double slack = 1e-9;
    const bool small = mm < range->low - slack;
    const bool large = mm > range->high + slack;
    if (!small && !large)
        return;
    const std::string what = std::string(range->symbology) + " module of " + std::to_string(scale) +
                             (scale == 1 ? " dot at " : " dots at ") + std::to_string(dpi) +
                             " dpi is " + mm_text(mm) + ", " + (small ? "less" : "more") +
                             " than " + std::string(range->source);
    // The nearest whole number of dots inside the range.
    const int least = int(std::ceil((range->low - slack) * dpi / mm_per_inch));
    const int most = int(std::floor((range->high + slack) * dpi / mm_per_inch));
    const int fit = small ? std::max(least, 1) : std::min(most, max_scale);
    std::string drawn = "drawn as asked";
    if (fit >= 1 && fit >= least && fit <= most && fit <= max_scale)
        drawn += "; --scale " + std::to_string(fit) + " (" + mm_text(module_mm(fit, dpi)) +
                 ") is the nearest inside";
    else
        drawn += "; no --scale from 1 to " + std::to_string(max_scale) + " at " +
                 std::to_string(dpi) + " dpi is inside";
    findings.add(what, drawn);
}

void add_symbol_size_findings(Findings &findings, int code_type, const Symbol &symbol, int scale,
                              int dpi, std::string_view height_name) {
    if (code_type != 7)
        return;
    // The bars as drawn: the tallest dark element, at 1x.
    int bar_rows = 0;
    for (const Element &e : symbol.elements)
        if (e.dark)
            bar_rows = std::max(bar_rows, e.bottom - e.top);
    add_payment_size_findings(findings, std::max(to_pixel(symbol.width), 0), bar_rows, scale, dpi,
                              height_name);
}

} // namespace barpic

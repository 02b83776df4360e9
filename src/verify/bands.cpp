#include "verify/bands.hpp"

#include <algorithm>

namespace barpic {

std::vector<Band> bar_bands(const Symbol &symbol) {
    std::vector<int> edges;
    for (const Element &e : symbol.elements)
        if (e.dark && e.bottom > e.top && e.width > 0) {
            edges.push_back(e.top);
            edges.push_back(e.bottom);
        }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::vector<Band> bands;
    for (size_t k = 0; k + 1 < edges.size(); ++k) {
        Band band{edges[k], edges[k + 1], {}};
        std::vector<std::pair<int, int>> columns;
        for (const Element &e : symbol.elements)
            if (e.dark && e.width > 0 && e.top <= band.top && e.bottom >= band.bottom)
                columns.emplace_back(e.x, e.x + e.width);
        std::sort(columns.begin(), columns.end());
        for (const auto &c : columns) {
            if (!band.bars.empty() && c.first <= band.bars.back().second)
                band.bars.back().second = std::max(band.bars.back().second, c.second);
            else
                band.bars.push_back(c);
        }
        if (!band.bars.empty())
            bands.push_back(std::move(band));
    }
    return bands;
}

std::vector<Band> scan_bands(const Symbol &symbol) {
    std::vector<Band> bands = bar_bands(symbol);
    size_t most = 0;
    for (const Band &b : bands)
        most = std::max(most, b.bars.size());
    std::erase_if(bands, [&](const Band &b) { return b.bars.size() < most; });
    return bands;
}

int narrowest_bar(const Symbol &symbol) {
    int narrowest = 0;
    // A matrix symbol's runs of dark modules along its rows.
    const ModuleGrid &grid = symbol.grid;
    for (int r = 0; r < grid.rows(); ++r)
        for (int c = 0, run = 0; c <= grid.columns(); ++c) {
            if (c < grid.columns() && grid.dark(r, c)) {
                ++run;
                continue;
            }
            if (run > 0 && (narrowest == 0 || run < narrowest))
                narrowest = run;
            run = 0;
        }
    for (const Band &band : bar_bands(symbol))
        for (const auto &[first, end] : band.bars)
            if (narrowest == 0 || end - first < narrowest)
                narrowest = end - first;
    return narrowest;
}

} // namespace barpic

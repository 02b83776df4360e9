// The one table of symbologies: for each code type its number, names, title, encoder, layout,
// reader for --verify, module range and quiet zones. The command line, --help, the completion,
// the module findings, --verify and the library read it; nothing else lists code types.
#pragma once

#include "base/read_as.hpp"
#include "base/symbol.hpp"
#include "base/text_metrics.hpp"
#include "symbology/encoding.hpp"

#include <span>
#include <string>
#include <string_view>

namespace barpic {

// How an encoder's modules become a Symbol: the linear layout's pen arithmetic (bar_height, the
// text line) or square modules of one pixel at 1× inside the quiet zone.
enum class Layout { linear, matrix };

// The module sizes that an application of a symbology allows, in millimetres, and where that is
// written; `symbology` empty where its standard leaves the module to the application.
struct ModuleRange {
    std::string_view symbology;
    double nominal; // 0 where the application names none
    double low;     // 0 where it names no least module
    double high;
    std::string_view source;
};

struct Symbology {
    int number;             // code_type
    std::string_view name;  // as --code takes it
    std::string_view title; // as --help and messages name it
    std::string_view data;  // what data it takes, in a phrase, for those who list the types
    Encoding (*encode)(const BarJob &job);
    Layout layout;
    ReadAs read_as;
    ModuleRange module_range;
    // The quiet zones in modules: for a linear symbol what its encoder draws, for a matrix
    // symbol what its layout adds round the grid.
    QuietZones quiet;
    // The other names people know it by, blank between them, that --code takes too; --code
    // matches every name in any case, with or without hyphens and blanks.
    std::string_view other_names = {};
};

// The pattern tables of the symbologies, as every job starts with them.
void fill_tables(BarJob &job);

// Every symbology, by code_type from 0 up.
std::span<const Symbology> symbologies();
// The symbology that code_type names; nullptr for none (a fraction, a negative number...).
const Symbology *find_symbology(double code_type);
// The code types for a refusal: "0, 1, 2, 3, 4, 5, 6 or 7".
std::string code_types_named();
// The names --code takes for a refusal: "code39, nw7, ...".
std::string code_names();

// The symbol of `modules`, placed by the symbology's layout; `job` gives bar_height and where it
// came from, `text` measures the text line.
Symbol lay_out(const Symbology &symbology, const Modules &modules, const BarJob &job,
               TextMetrics &text);

// The square modules of a matrix symbol, one 1× pixel each, inside its quiet zone: no text line,
// and bar_height does not apply.
Symbol matrix_layout(const Modules &modules);

} // namespace barpic

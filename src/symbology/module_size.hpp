// Modules in whole printer dots: --module MM at --dpi D, and the module sizes that the
// symbologies' applications allow, for the findings and for -v.
#pragma once

#include "base/symbol.hpp"
#include "symbology/findings.hpp"
#include "symbology/symbologies.hpp"

#include <string>

namespace barpic {

// What --scale and --dpi take: advice names only values inside.
inline constexpr int max_scale = 20;
inline constexpr int max_dpi = 10000;

// The range of a code_type, from the table of symbologies; nullptr where its standard leaves the
// module to the application.
const ModuleRange *module_range(int code_type);

// The whole number of dots nearest mm × dpi / 25.4, at least 1.
int dots_for_module(double mm, double dpi);
// A module of `dots` dots at `dpi`, in millimetres.
double module_mm(int dots, double dpi);

// A module of `scale` dots at `dpi` outside the code_type's range: a finding that names the
// module drawn and the nearest scale inside the range.
void add_module_findings(Findings &findings, int code_type, int scale, int dpi);

// The size of `symbol` as drawn at `scale` on a printer of `dpi`, where the code_type's
// application bounds it (the payment symbol's 60 mm and 10 mm bars): a finding that names the size
// and what would fit, `height_name` for bar_height (bar_height_name).
void add_symbol_size_findings(Findings &findings, int code_type, const Symbol &symbol, int scale,
                              int dpi, std::string_view height_name = "bar_height");

// "0.375 mm": millimetres as the messages show them, to the micrometre.
std::string mm_text(double mm);

} // namespace barpic

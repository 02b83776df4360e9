// Modules in whole printer dots: --module MM at --dpi D, and the module sizes that the
// symbologies' applications allow, for the findings and for -v.
#pragma once

#include "symbology/findings.hpp"
#include "symbology/symbologies.hpp"

#include <string>

namespace barpic {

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

// "0.375 mm": millimetres as the messages show them, to the micrometre.
std::string mm_text(double mm);

} // namespace barpic

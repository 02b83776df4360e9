// Data Matrix ECC 200 and GS1 DataMatrix: a pure encoder from the data and the options to the
// module grid, the size chosen, the data as a reader shows it and the findings.
#pragma once

#include "base/module_grid.hpp"
#include "symbology/datamatrix_sizes.hpp"
#include "symbology/encoding.hpp"
#include "symbology/findings.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace barpic {

// Which sizes the symbol may take when none is asked for: square is what printers and readers
// expect; DMRE only with `dmre`.
enum class DmShape { square, rect, any };

struct DmOptions {
    int rows = 0; // a size asked for (rows × columns), 0 for the smallest that fits
    int columns = 0;
    DmShape shape = DmShape::square;
    bool dmre = false;
    std::optional<int> eci;      // an ECI to write, whatever the data is
    bool gs1 = false;            // GS1 DataMatrix: FNC1 first, the data "(AI)data..."
    bool complete_checks = true; // GS1: complete a check digit one digit short (chk_sw 0)
};

struct DmSymbol {
    ModuleGrid grid; // finder patterns and alignment patterns included, no quiet zone
    DmSize size{};
    // The data as the echo file keeps it: as given, or GS1's element strings with their AIs in
    // parentheses and check digits completed.
    std::string completed;
    // What a reader shows: the bytes, GS (0x1D) for each FNC1 between GS1 fields, with the ECI
    // it reports (none: the reader's default, Latin-1) and GS1's mark (]d2).
    std::string shown;
    std::optional<int> eci;
    bool gs1 = false;
    size_t codewords = 0; // data codewords before the padding
    Findings findings;
};

// The symbol for `data`. Data too long for the largest size the options allow, and a size that
// Data Matrix does not have, are refused (RunError); a size asked for that is too small is a
// finding, and the symbol takes the smallest that holds the data.
DmSymbol dm_encode_symbol(std::string_view data, const DmOptions &options);
// The same, the findings added to `findings` as they are found, so that a refusal after them
// leaves them to be reported first; the symbol's own `findings` stay empty.
DmSymbol dm_encode_symbol(std::string_view data, const DmOptions &options, Findings &findings);

// The ECI designator of ECI `eci`: 241, then one codeword to 126, two to 16382, three above.
std::vector<uint8_t> dm_eci_codewords(int eci);

// code_types 11 and 12: Data Matrix and GS1 DataMatrix from the job's data and its matrix
// options (--size, --shape, --dmre, --eci), inside a quiet zone of 1 module. The echo file gets
// the data as given (GS1: the element strings with their AIs in parentheses).
Encoding bar_prn_datamatrix(const BarJob &job);
Encoding bar_prn_gs1_datamatrix(const BarJob &job);

} // namespace barpic

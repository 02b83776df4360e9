#include "symbology/symbologies.hpp"

#include "base/geometry.hpp"
#include "symbology/code128.hpp"
#include "symbology/code39.hpp"
#include "symbology/datamatrix.hpp"
#include "symbology/elements.hpp"
#include "symbology/gs1.hpp"
#include "symbology/itf.hpp"
#include "symbology/itf14.hpp"
#include "symbology/jan.hpp"
#include "symbology/nw7.hpp"
#include "symbology/payment.hpp"
#include "symbology/qr.hpp"
#include "symbology/upc.hpp"

#include <algorithm>
#include <array>

namespace barpic {

namespace {

constexpr ModuleRange no_range = {"", 0, 0, 0, ""};
constexpr QuietZones ten_each_side = {10, 10, 0, 0};
constexpr ModuleRange ean_range = {"EAN/JAN", 0.330, 0.264, 0.660,
                                   "80 % to 200 % of 0.330 mm, GS1 barcode rules"};

// A new code type is one row here, its number the next free one, and its own files: an encoder
// (a pure function of the job: its modules and its findings), the layout of its family, the
// reader that --verify reads it with (a ReadAs value and its reader in verify/, with tables of
// its own), the module range of its applications where they name one, and its quiet zones.
// Then README, the man pages and --help's examples, which name the code types in prose.
//
// Module ranges. EAN/JAN: GS1 barcode rules 5.2 (EAN-13 and EAN-8: X 0.330 mm at magnification
// 100 %, 80 % to 200 % allowed, ISO/IEC 15420 likewise). GS1-128 and ITF-14 on cartons: GS1
// barcode rules, symbol size table for trade items scanned in general distribution, X 0.495 to
// 1.016 mm (ITF-14 target 1.016 mm, GS1-128 target 0.495 mm). The payment symbol has none here:
// its encoder's own finding holds it to the guideline's 60 mm with its quiet zones (288 modules
// and two quiet zones of 10: at most 60 / 308 mm a module) and its 10 mm bars, naming the scale
// or dpi that fits.
constexpr std::array table = {
    Symbology{0, "code39", "Code 39", "digits, upper-case letters, space and - . $ / + %",
              bar_prn39, Layout::linear, ReadAs::code39, no_range, ten_each_side},
    Symbology{1, "nw7", "NW-7", "digits and - $ : / . +, between start and stop characters A to D",
              bar_prn7, Layout::linear, ReadAs::nw7, no_range, ten_each_side, "codabar"},
    // EAN-13's margins; EAN-8's are 7 modules each.
    Symbology{2,
              "jan",
              "JAN (EAN-13 or EAN-8)",
              "12 or 7 digits, or 13 or 8 with the check digit",
              bar_prnj,
              Layout::linear,
              ReadAs::ean,
              ean_range,
              {14, 14, 0, 0},
              "ean13 ean8 ean"},
    Symbology{3, "itf", "ITF", "digits (a leading 0 makes their count even)", bar_prni,
              Layout::linear, ReadAs::itf, no_range, ten_each_side, "i2of5"},
    Symbology{4, "code128", "Code 128", "ASCII (0 to 127)", bar_prn128, Layout::linear,
              ReadAs::code128, no_range, ten_each_side},
    Symbology{5,
              "gs1-128",
              "GS1-128",
              "GS1 element strings, AIs in parentheses",
              bar_prn_gs1,
              Layout::linear,
              ReadAs::gs1_128,
              {"GS1-128", 0.495, 0.495, 1.016,
               "0.495 to 1.016 mm in general distribution, GS1 barcode rules"},
              ten_each_side,
              "ean128"},
    Symbology{6,
              "itf14",
              "ITF-14",
              "13 digits, or 14 with the check digit",
              bar_prn_itf14,
              Layout::linear,
              ReadAs::itf14,
              {"ITF-14", 1.016, 0.495, 1.016,
               "0.495 to 1.016 mm in general distribution, GS1 barcode rules"},
              ten_each_side},
    Symbology{7, "payment", "convenience-store payment symbol (GS1-128, AI 91)",
              "(91) and 43 digits, or 44 with the check digit", bar_prn_payment, Layout::linear,
              ReadAs::payment, no_range, ten_each_side},
    // QR Code's quiet zone is 4 modules, Micro QR's 2 (ISO/IEC 18004 6.3.8); the module is the
    // application's to choose.
    Symbology{8,
              "qr",
              "QR Code",
              "any text or bytes",
              bar_prn_qr,
              Layout::matrix,
              ReadAs::qr,
              no_range,
              {4, 4, 4, 4},
              "qrcode"},
    Symbology{9,
              "microqr",
              "Micro QR",
              "digits (M1), upper case (M2), any text (M3, M4)",
              bar_prn_microqr,
              Layout::matrix,
              ReadAs::micro_qr,
              no_range,
              {2, 2, 2, 2},
              "microqrcode mqr"},
    Symbology{10,
              "gs1-qr",
              "GS1 QR Code",
              "GS1 element strings, AIs in parentheses",
              bar_prn_gs1_qr,
              Layout::matrix,
              ReadAs::gs1_qr,
              no_range,
              {4, 4, 4, 4},
              "gs1qrcode"},
    // Data Matrix's quiet zone is 1 module, as ISO/IEC 16022 and GS1 ask. GS1
    // DataMatrix's module: GS1 General Specifications 5.12.3, Table 1 (trade items at the point
    // of sale), X 0.375 to 0.990 mm, target 0.625 mm.
    Symbology{11,
              "datamatrix",
              "Data Matrix",
              "any text or bytes",
              bar_prn_datamatrix,
              Layout::matrix,
              ReadAs::datamatrix,
              no_range,
              {1, 1, 1, 1},
              "dm ecc200"},
    Symbology{12,
              "gs1-datamatrix",
              "GS1 DataMatrix",
              "GS1 element strings, AIs in parentheses",
              bar_prn_gs1_datamatrix,
              Layout::matrix,
              ReadAs::gs1_datamatrix,
              {"GS1 DataMatrix", 0.625, 0.375, 0.990,
               "0.375 to 0.990 mm at the point of sale, GS1 barcode rules"},
              {1, 1, 1, 1},
              "gs1dm"},
    // UPC and the add-ons, the EAN/JAN module range. Quiet zones (GS1 General Specifications'
    // table of them): UPC-A 9 and 9, UPC-E 9 and 7, EAN-13 11 before; after an add-on 5, and 7
    // to 12 modules between the symbol and its add-on.
    Symbology{13,
              "upca",
              "UPC-A",
              "11 digits, or 12 with the check digit",
              bar_prn_upca,
              Layout::linear,
              ReadAs::upca,
              ean_range,
              {9, 9, 0, 0},
              "upc upc-a"},
    Symbology{14,
              "upce",
              "UPC-E",
              "6 or 7 digits, or 7 or 8 with the check digit",
              bar_prn_upce,
              Layout::linear,
              ReadAs::upce,
              ean_range,
              {9, 7, 0, 0},
              "upc-e"},
    Symbology{15,
              "jan-addon",
              "JAN or UPC with add-on",
              "a JAN or UPC's digits, then + and 2 or 5 digits",
              bar_prn_ean_addon,
              Layout::linear,
              ReadAs::ean_addon,
              ean_range,
              {11, 5, 0, 0},
              "ean-addon upc-addon"},
    Symbology{16,
              "magazine",
              "magazine code (JAN of 491 with add-on)",
              "491, 0, the magazine code, issue and year, then + and 0 and the price",
              bar_prn_magazine,
              Layout::linear,
              ReadAs::ean_addon,
              ean_range,
              {11, 5, 0, 0},
              "zasshi"},
    Symbology{17,
              "book",
              "book code (two JAN: ISBN, classification and price)",
              "the ISBN-13, then + and the JAN of 192, C code and price",
              bar_prn_book,
              Layout::linear,
              ReadAs::book,
              ean_range,
              {11, 7, 0, 0},
              "shoseki"},
};

constexpr bool numbered_in_order() {
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].number != int(i))
            return false;
    return true;
}
static_assert(numbered_in_order(), "a symbology's row is its code_type");

} // namespace

void fill_tables(BarJob &job) {
    job.tbl39_bar = tbl39_bar_values;
    job.tbl39_spc = tbl39_spc_values;
    job.tbl7 = tbl7_values;
    job.tblj_a = tblj_a_values;
    job.tblj_b = tblj_b_values;
    job.tblj_c = tblj_c_values;
    job.tblj_parity = tblj_parity_values;
    job.tbli = tbli_values;
}

std::span<const Symbology> symbologies() {
    return table;
}

const Symbology *find_symbology(double code_type) {
    if (!(code_type >= 0 && code_type < double(table.size())) ||
        code_type != double(int(code_type)))
        return nullptr;
    return &table[size_t(code_type)];
}

std::string code_types_named() {
    std::string out;
    for (size_t i = 0; i < table.size(); ++i)
        out += (i == 0 ? "" : i + 1 == table.size() ? " or " : ", ") + std::to_string(i);
    return out;
}

std::string code_names() {
    std::string out;
    for (const Symbology &s : table)
        out += (out.empty() ? "" : ", ") + std::string(s.name);
    return out;
}

Symbol matrix_layout(const Modules &modules) {
    Symbol symbol;
    symbol.completed = modules.completed;
    symbol.grid = modules.grid;
    symbol.grid_x = modules.quiet.left;
    symbol.grid_y = modules.quiet.top;
    symbol.width = modules.quiet.left + modules.grid.columns() + modules.quiet.right;
    symbol.height = modules.quiet.top + modules.grid.rows() + modules.quiet.bottom;
    return symbol;
}

Symbol lay_out(const Symbology &symbology, const Modules &modules, const BarJob &job,
               TextMetrics &text) {
    if (symbology.layout == Layout::matrix)
        return matrix_layout(modules);
    Symbol symbol = linear_layout(modules, job, text);
    // A stacked symbol's next one below the frame of those above it.
    for (const Modules &next : modules.below) {
        Symbol under = linear_layout(next, job, text);
        const int top = to_pixel(symbol.height);
        for (Element e : under.elements) {
            e.top += top;
            e.bottom += top;
            symbol.elements.push_back(e);
        }
        for (TextPiece piece : under.text) {
            piece.y += top;
            symbol.text.push_back(piece);
        }
        symbol.width = std::max(symbol.width, under.width);
        symbol.height = top + under.height;
    }
    return symbol;
}

} // namespace barpic

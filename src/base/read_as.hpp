// How --verify reads a symbol back: the table of symbologies names it for each code type, and
// verify/ holds a reader for each, with tables of its own.
#pragma once

namespace barpic {

enum class ReadAs {
    code39,
    nw7,
    ean,
    itf,
    code128,
    gs1_128,
    itf14,
    payment,
    upca,
    upce,
    ean_addon,
    book,
    // Matrix symbols: read from the picture's modules, not along lines.
    qr,
    micro_qr,
    gs1_qr,
    datamatrix,
    gs1_datamatrix,
};

// Whether a reading takes the picture as a matrix of modules.
constexpr bool reads_matrix(ReadAs as) {
    return as == ReadAs::qr || as == ReadAs::micro_qr || as == ReadAs::gs1_qr ||
           as == ReadAs::datamatrix || as == ReadAs::gs1_datamatrix;
}

} // namespace barpic

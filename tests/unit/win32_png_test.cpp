// The PNG encoder of barpic.exe (the Windows Imaging Component), read back with the same
// component's decoder: on any Windows, whatever bytes its encoder chooses, the pixels, the
// 1-bit format and the resolution must be the picture's.
#include "base/picture.hpp"
#include "platform/services.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <objbase.h>
#include <wincodec.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace barpic {
namespace {

struct Decoded {
    UINT width = 0;
    UINT height = 0;
    double dpi_x = 0;
    double dpi_y = 0;
    bool black_white = false;
    std::vector<BYTE> bits; // rows of (width + 7) / 8 bytes, 0 for black
};

Decoded decode(const std::string &png) {
    Decoded d;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IWICImagingFactory *factory = nullptr;
    IStream *stream = nullptr;
    IWICBitmapDecoder *decoder = nullptr;
    IWICBitmapFrameDecode *frame = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IWICImagingFactory, reinterpret_cast<void **>(&factory))) &&
        SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) &&
        SUCCEEDED(stream->Write(png.data(), ULONG(png.size()), nullptr)) &&
        SUCCEEDED(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr)) &&
        SUCCEEDED(factory->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnLoad,
                                                   &decoder)) &&
        SUCCEEDED(decoder->GetFrame(0, &frame))) {
        frame->GetSize(&d.width, &d.height);
        frame->GetResolution(&d.dpi_x, &d.dpi_y);
        WICPixelFormatGUID format{};
        frame->GetPixelFormat(&format);
        d.black_white = IsEqualGUID(format, GUID_WICPixelFormatBlackWhite);
        const UINT stride = (d.width + 7) / 8;
        d.bits.resize(size_t(stride) * d.height);
        if (d.black_white &&
            FAILED(frame->CopyPixels(nullptr, stride, UINT(d.bits.size()), d.bits.data())))
            d.bits.clear();
    }
    for (IUnknown *p : {static_cast<IUnknown *>(frame), static_cast<IUnknown *>(decoder),
                        static_cast<IUnknown *>(stream), static_cast<IUnknown *>(factory)})
        if (p)
            p->Release();
    CoUninitialize();
    return d;
}

TEST(WicPng, ReadsBackAsThePictureAtItsDpi) {
    // Widths on and off a byte boundary; a pattern that no inverted or shifted row matches.
    for (int width : {1, 8, 37, 122}) {
        Picture picture(width, 9);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < width; ++x)
                picture.set(x, y, (x * 5 + y * 3) % 7 < 3);
        for (int dpi : {96, 203, 300}) {
            const std::string png = make_system_png_encoder()->encode(picture, dpi);
            ASSERT_EQ(png.compare(0, 8, "\x89PNG\r\n\x1A\n"), 0);
            const Decoded d = decode(png);
            ASSERT_TRUE(d.black_white) << "not read back as 1-bit";
            EXPECT_EQ(d.width, UINT(width));
            EXPECT_EQ(d.height, 9u);
            // pHYs holds whole pixels per metre: the dpi comes back within that rounding.
            EXPECT_NEAR(d.dpi_x, dpi, 0.02) << width;
            EXPECT_NEAR(d.dpi_y, dpi, 0.02) << width;
            ASSERT_FALSE(d.bits.empty());
            const UINT stride = (d.width + 7) / 8;
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < width; ++x) {
                    const bool black =
                        !((d.bits[size_t(y) * stride + size_t(x >> 3)] >> (7 - (x & 7))) & 1);
                    ASSERT_EQ(black, picture.black(x, y)) << x << "," << y << " at " << width;
                }
        }
    }
}

// A batch's workers encode with the one encoder made on the main thread, on threads that have
// not joined COM themselves.
TEST(WicPng, EncodesOnThreadsThatNeverJoinedCom) {
    Picture picture(37, 5);
    for (int x = 0; x < 37; x += 3)
        picture.set(x, 2, true);
    const auto encoder = make_system_png_encoder();
    const std::string expected = encoder->encode(picture, 96);
    std::vector<std::string> pngs(3);
    std::vector<std::string> failures(3);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < pngs.size(); ++i)
        threads.emplace_back([&, i] {
            try {
                for (int round = 0; round < 2; ++round)
                    pngs[i] = encoder->encode(picture, 96);
            } catch (const std::exception &e) {
                failures[i] = e.what();
            }
        });
    for (std::thread &t : threads)
        t.join();
    for (size_t i = 0; i < pngs.size(); ++i) {
        EXPECT_EQ(failures[i], "") << "thread " << i;
        EXPECT_EQ(pngs[i], expected) << "thread " << i;
    }
}

} // namespace
} // namespace barpic

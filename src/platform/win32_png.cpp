// PNG on Windows: the Windows Imaging Component, the encoder that comes with the system (Wine
// has it too), so that barpic.exe carries no image library of its own.
#include "base/picture.hpp"
#include "base/run_error.hpp"
#include "platform/services.hpp"

#include <windows.h>

#include <objbase.h>
#include <wincodec.h>

#include <cstring>
#include <iomanip>
#include <sstream>
#include <vector>

namespace barpic {

namespace {

// A COM interface pointer, released at the end of its scope.
template <class T> class Com {
public:
    Com() = default;
    ~Com() {
        if (p_)
            p_->Release();
    }
    Com(const Com &) = delete;
    Com &operator=(const Com &) = delete;
    T *operator->() const { return p_; }
    T *get() const { return p_; }
    T **out() { return &p_; }

private:
    T *p_ = nullptr;
};

void check(HRESULT hr, const char *step) {
    if (FAILED(hr)) {
        std::ostringstream s;
        s << "the PNG encoder failed (" << step << ": HRESULT 0x" << std::hex << std::setw(8)
          << std::setfill('0') << static_cast<unsigned long>(hr) << ")";
        throw RunError(Fault::internal, s.str());
    }
}

// COM and the imaging factory of the calling thread: COM serves only the threads that joined
// it, so each thread that encodes (a batch's workers, a library caller's threads) joins once, on
// its first picture. It never leaves: a thread_local's destructor runs in the thread's exit
// callbacks under the loader lock, where CoUninitialize and a COM Release may deadlock (in
// barpic.dll a caller's eight threads ending at once hung there), so the apartment and the
// factory go with the thread.
class ThreadImaging {
public:
    ThreadImaging() {
        // Another mode already chosen on this thread serves as well: WIC works in either.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        created_ = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IWICImagingFactory, reinterpret_cast<void **>(&factory_));
    }
    ThreadImaging(const ThreadImaging &) = delete;
    ThreadImaging &operator=(const ThreadImaging &) = delete;

    IWICImagingFactory *factory() const {
        check(created_, "no imaging factory");
        return factory_;
    }

private:
    HRESULT created_ = E_FAIL;
    IWICImagingFactory *factory_ = nullptr;
};

class WicPngEncoder : public PngEncoder {
public:
    std::string encode(const Picture &picture, int dpi) override {
        static thread_local ThreadImaging *imaging = new ThreadImaging;
        IWICImagingFactory *factory = imaging->factory();
        Com<IStream> stream;
        check(CreateStreamOnHGlobal(nullptr, TRUE, stream.out()), "stream");
        Com<IWICBitmapEncoder> encoder;
        check(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out()), "encoder");
        check(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache), "initialize");
        Com<IWICBitmapFrameEncode> frame;
        Com<IPropertyBag2> options;
        check(encoder->CreateNewFrame(frame.out(), options.out()), "frame");
        check(frame->Initialize(options.get()), "frame options");
        check(frame->SetSize(UINT(picture.width()), UINT(picture.height())), "size");
        check(frame->SetResolution(dpi, dpi), "resolution");
        WICPixelFormatGUID format = GUID_WICPixelFormatBlackWhite;
        check(frame->SetPixelFormat(&format), "pixel format");
        if (!IsEqualGUID(format, GUID_WICPixelFormatBlackWhite))
            throw RunError(Fault::internal, "the PNG encoder does not take 1-bit pictures");
        // In the black-and-white format 0 is black: the picture's bits are inverted.
        const UINT stride = UINT(picture.stride());
        std::vector<BYTE> pixels(size_t(stride) * size_t(picture.height()));
        for (int y = 0; y < picture.height(); ++y) {
            const uint8_t *bits = picture.row(y);
            for (UINT i = 0; i < stride; ++i)
                pixels[size_t(y) * stride + i] = BYTE(~bits[i]);
        }
        check(
            frame->WritePixels(UINT(picture.height()), stride, UINT(pixels.size()), pixels.data()),
            "pixels");
        check(frame->Commit(), "frame commit");
        check(encoder->Commit(), "commit");

        HGLOBAL memory = nullptr;
        check(GetHGlobalFromStream(stream.get(), &memory), "memory");
        STATSTG stat{};
        check(stream->Stat(&stat, STATFLAG_NONAME), "size of the stream");
        const void *data = GlobalLock(memory);
        if (!data)
            throw RunError(Fault::internal, "the PNG encoder failed (no memory)");
        std::string out(static_cast<const char *>(data), size_t(stat.cbSize.QuadPart));
        GlobalUnlock(memory);
        return out;
    }
};

} // namespace

std::unique_ptr<PngEncoder> make_system_png_encoder() {
    return std::make_unique<WicPngEncoder>();
}

} // namespace barpic

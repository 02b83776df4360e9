// The desktop services on Windows: the clipboard, given the picture as a 1-bit DIB (Windows
// offers it as CF_BITMAP too), and the message box, whose message also goes to stderr for a
// calling program that reads it, and only there where no one could see the box.
#include "base/run_error.hpp"
#include "platform/services.hpp"
#include "platform/win32_strings.hpp"

#include <windows.h>
// windows.h names its MessageBoxA or MessageBoxW by this macro; ours is the interface.
#undef MessageBox

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace barpic {

namespace {

// A clipboard viewer or another program may hold the clipboard for a moment.
constexpr int open_attempts = 10;
constexpr DWORD open_retry_ms = 20;

// The clipboard's owner: OpenClipboard needs a window, and a message-only one is never shown.
class OwnerWindow {
public:
    OwnerWindow()
        : window_(CreateWindowExW(0, L"STATIC", L"barpic", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr)) {}
    ~OwnerWindow() {
        if (window_)
            DestroyWindow(window_);
    }
    OwnerWindow(const OwnerWindow &) = delete;
    OwnerWindow &operator=(const OwnerWindow &) = delete;
    HWND get() const { return window_; }

private:
    HWND window_;
};

class Win32Clipboard : public Clipboard {
public:
    Encoding encoding() const override { return Encoding::dib; }
    void put(std::string_view dib) override {
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, dib.size());
        if (!memory)
            throw std::bad_alloc();
        void *p = GlobalLock(memory);
        if (!p) {
            GlobalFree(memory);
            throw std::bad_alloc();
        }
        std::memcpy(p, dib.data(), dib.size());
        GlobalUnlock(memory);

        OwnerWindow owner;
        bool opened = false;
        for (int attempt = 0; attempt < open_attempts && !opened; ++attempt) {
            if (attempt > 0)
                Sleep(open_retry_ms);
            opened = OpenClipboard(owner.get()) != 0;
        }
        if (!opened) {
            const std::string why = win32_error_text(GetLastError());
            GlobalFree(memory);
            throw RunError(Fault::unavailable,
                           "no clipboard: another program keeps it open (" + why + ")");
        }
        if (!EmptyClipboard() || !SetClipboardData(CF_DIB, memory)) {
            const std::string why = win32_error_text(GetLastError());
            CloseClipboard();
            GlobalFree(memory);
            throw RunError(Fault::unavailable, "cannot put the picture on the clipboard: " + why);
        }
        // From here on the memory belongs to the clipboard.
        CloseClipboard();
    }
};

// Whether the process runs on a desktop that a person sees: the interactive window station has
// WSF_VISIBLE. A service's (session 0) and any other window station do not, and a message box
// there would wait for ever for a click that cannot come.
bool desktop_is_visible() {
    HWINSTA station = GetProcessWindowStation();
    USEROBJECTFLAGS flags{};
    return station &&
           GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr) &&
           (flags.dwFlags & WSF_VISIBLE);
}

// The message goes to stderr at once; the box waits for a person, so it appears only when the
// run is over, after every diagnostic line, and a calling program that reads stderr has them
// all before anyone clicks.
class Win32MessageBox : public MessageBox {
public:
    explicit Win32MessageBox(std::ostream &err) : err_(err) {}
    ~Win32MessageBox() override {
        if (shown_.empty() || !desktop_is_visible())
            return;
        for (const std::string &message : shown_)
            MessageBoxW(nullptr, to_wide(message, CP_UTF8).c_str(), L"barpic", MB_OK);
    }
    Win32MessageBox(const Win32MessageBox &) = delete;
    Win32MessageBox &operator=(const Win32MessageBox &) = delete;

    void show(std::string_view message) override {
        err_ << message << '\n' << std::flush;
        shown_.emplace_back(message);
    }

private:
    std::ostream &err_;
    std::vector<std::string> shown_;
};

} // namespace

std::unique_ptr<Clipboard> make_system_clipboard() {
    return std::make_unique<Win32Clipboard>();
}

std::unique_ptr<MessageBox> make_system_message_box(std::ostream &err) {
    return std::make_unique<Win32MessageBox>(err);
}

} // namespace barpic

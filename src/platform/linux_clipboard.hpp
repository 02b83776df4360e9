// The clipboard on Linux desktops: the picture as PNG to wl-copy (Wayland) or xclip (X11),
// which keep serving it after barpic has ended.
#pragma once

#include "platform/services.hpp"

#include <chrono>
#include <memory>

namespace barpic {

// How long a clipboard tool may take to read the picture and take the clipboard. It needs
// milliseconds when its display answers; one that accepts the connection and then stays silent
// would hold barpic for ever.
inline constexpr std::chrono::milliseconds clipboard_answer{5000};

// The clipboard that make_system_clipboard() makes, each tool given `answer` to take the picture
// (tests give it less), then ended with what it started.
std::unique_ptr<Clipboard> make_linux_clipboard(std::chrono::milliseconds answer);

} // namespace barpic

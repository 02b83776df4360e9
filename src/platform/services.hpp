// The services a run takes from the operating system, each behind a small interface so that
// tests and other platforms put their own in place.
#pragma once

#include "platform/canvas.hpp"
#include "platform/file_ops.hpp"

#include <memory>
#include <ostream>
#include <string_view>

namespace barpic {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Clears the clipboard and puts the picture on it as a bitmap. Throws RunError.
    virtual void put(const Picture &picture) = 0;
};

class MessageBox {
public:
    virtual ~MessageBox() = default;
    // Shows the message with an OK button only, no icon, titled "barpic"; returns when closed.
    virtual void show(std::string_view message) = 0;
};

struct Services {
    FileOps &files;
    TextRenderer &text;
    Clipboard &clipboard;
    MessageBox &message_box;
    std::ostream &diagnostics; // one line per failure or warning
};

// The adapters of the platform barpic was built for.
std::unique_ptr<FileOps> make_system_file_ops();
std::unique_ptr<TextRenderer> make_system_text();
std::unique_ptr<Clipboard> make_system_clipboard();
std::unique_ptr<MessageBox> make_system_message_box(std::ostream &err);

} // namespace barpic

#pragma once
// Confirmations and errors for the user: Message shows a long toast. On the desktop it goes to the
// app's toast overlay (see ToastOverlay); without a running app it can only be logged.

#include <string>

namespace shell {

class Toast {
public:
    static void Message(const std::string& message);
};

}  // namespace shell

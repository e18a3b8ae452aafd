#pragma once
// The system clipboard's text, as the app sees it: what the user copied elsewhere (a share link)
// and text the app puts there.

#include <string>
#include <string_view>

namespace platform {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // The clipboard's text, possibly empty (also when it holds no text).
    virtual std::string GetText() = 0;
    virtual void SetText(std::string_view text) = 0;
};

}  // namespace platform

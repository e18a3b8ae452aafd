#pragma once
// A browser stand-in for scripts (`--signin NAME`): instead of showing the sign-in page to a
// person, it fills it in as NAME with the pass phrase of the settings and follows the page's
// redirect back to the app's loopback listener, all asynchronously on the main context.
//
// Implements: the user's part of the sign-in page for automated runs against the local service.
// Not: choosing an avatar (the page's default is used), a real browser.

#include <string>

typedef struct _GTlsDatabase GTlsDatabase;

namespace platform {

class AutoSignInBrowser {
public:
    // `caFile` (PEM) is trusted for the service's certificate; empty: the system's trust store.
    AutoSignInBrowser(std::string name, std::string passphrase, std::string caFile);
    // Posts the sign-in form for the page at `url` (…/signin/authorize?redirect_uri=&state=) and
    // then opens the redirect. False when the address cannot be understood.
    bool Open(const std::string& url) const;

private:
    std::string _name;
    std::string _passphrase;
    std::string _caFile;
};

}  // namespace platform

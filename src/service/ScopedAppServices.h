#pragma once
// Installs an AppServices object as AppServices::Current() for its own lifetime: the app keeps one
// for the whole run, a test one for its case. Installs nest (the inner one is current until it
// goes) and must end in the reverse order.

#include "service/AppServices.h"

namespace service {

class ScopedAppServices {
public:
    // `services` is not copied: the app may fill in more of it after installing (the screen
    // recorder is made once the renderer exists). It must outlive this object.
    explicit ScopedAppServices(AppServices& services);
    ~ScopedAppServices();
    ScopedAppServices(const ScopedAppServices&) = delete;
    ScopedAppServices& operator=(const ScopedAppServices&) = delete;

private:
    AppServices* _installed;
    AppServices* _previous;
};

}  // namespace service

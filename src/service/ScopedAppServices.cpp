/*
 * Swaps the installed AppServices pointer on construction and puts the previous one back on
 * destruction.
 */
#include "service/ScopedAppServices.h"

#include "engine/Assert.h"

namespace service {

ScopedAppServices::ScopedAppServices(AppServices& services)
    : _installed(&services), _previous(AppServices::Installed()) {
    // The initialiser list has already saved the old pointer.
    AppServices::Installed() = &services;
}

ScopedAppServices::~ScopedAppServices() {
    ENGINE_ASSERT(AppServices::Installed() == _installed,
                  "ScopedAppServices: installs must end in the reverse order; destroy the inner one first");
    AppServices::Installed() = _previous;
}

}  // namespace service

/*
 * Holds the installed services pointer in a function-local static, initially null.
 */
#include "service/AppServices.h"

namespace service {

AppServices*& AppServices::Installed() {
    static AppServices* installed = nullptr;
    return installed;
}

AppServices* AppServices::Current() { return Installed(); }

}  // namespace service

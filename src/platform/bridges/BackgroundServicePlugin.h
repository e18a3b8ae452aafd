#pragma once
// The phone's background-service plug-in ("startService" of the plug-in class). Nothing in the app
// defines what the service does; on the desktop the call is only logged.

namespace platform {

class BackgroundServicePlugin {
public:
    static void StartService();
    // How often StartService was called (for tests and scripts).
    static int StartCount() { return _starts; }

private:
    inline static int _starts = 0;
};

}  // namespace platform

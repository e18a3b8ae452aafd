#pragma once
// The flags of the stepback-service binary, turned into ServiceOptions:
//   --data DIR         data directory (default: $XDG_DATA_HOME/stepback/service)
//   --host ADDRESS     address to listen on (default 0.0.0.0, every interface)
//   --api-port N       API listener port (default 8443; 0 picks a free one)
//   --port N           pairing listener port (default 8080)
//   --cert FILE --key FILE   serve this certificate instead of the local authority's
//   --seed FILE        seed catalogue for a new database
//   --workers N        API worker threads (default 2)
//   --upload-limit-mb N      largest upload (default 256)
//   --no-sample-media  do not make the sample media files
//   --header-timeout S     a request head must be in within S seconds (default 10)
//   --body-timeout S       a request body may pause at most S seconds (default 15)
//   --keepalive-timeout S  an idle kept-alive connection closes after S seconds (default 15)
//   --stop-timeout S       on SIGTERM running requests get S seconds to finish (default 3)
//   --max-connections N    open connections in all, per listener (default 2048)
//   --max-connections-per-address N   open connections from one address (default 256)
//   --turn-url URL     a TURN relay address clients get credentials for (repeatable), like
//                      turn:turn.example.org:3478 or turn:turn.example.org:3478?transport=tcp
//   --turn-secret-file FILE  the relay's shared secret (coturn's static-auth-secret), read from a
//                      file so that it shows in no process list
//   --turn-lifetime S  how long a client's TURN credentials stay good (default 3600)
//   --help

#include <string>
#include <vector>

#include "server/ServiceOptions.h"
#include "service/Result.h"

namespace server {

struct CommandLine {
    ServiceOptions Options;
    bool ShowHelp = false;

    static service::Result<CommandLine> Parse(const std::vector<std::string>& arguments);
    static std::string Usage();
    static std::string DefaultDataDirectory();
};

}  // namespace server

#pragma once
// A named network namespace a test makes with `ip netns add`, for a program that must sit on a
// network of its own (a TURN relay, a camera behind it): the name holds the test program's process
// id, so tests running at the same time never share one; lo is up; `ip netns del` removes it (and
// the links in it) when the object goes. Programs run inside it through ExecArguments. Make it
// only inside a network namespace the test made (NetworkNamespace::RunCurrentTest), never on the
// machine's own network.
//
//   test::support::NamedNetworkNamespace relay("relay");
//   ASSERT_EQ(relay.Error(), "");
//   ASSERT_EQ(relay.Ip({"addr", "add", "10.79.0.1/32", "dev", "lo"}), "");
//   ChildProcess turn(relay.IpProgram(), relay.ExecArguments({"/usr/bin/turnserver", ...}), log);

#include <glib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace test::support {

// Runs a program to its end: "" when it exited 0, else what it printed and its exit status.
inline std::string RunProgram(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = 0;
    GError* error = nullptr;
    std::string command;
    for (const std::string& argument : arguments) command += (command.empty() ? "" : " ") + argument;
    if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err, &status,
                      &error)) {
        std::string text = command + ": " + (error ? error->message : "cannot start");
        g_clear_error(&error);
        return text;
    }
    std::string output = std::string(out ? out : "") + (err ? err : "");
    g_free(out);
    g_free(err);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    return command + " failed (status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) +
           "): " + output;
}

// The full path of a program on PATH, or "".
inline std::string FindProgram(const char* name) {
    gchar* path = g_find_program_in_path(name);
    std::string found = path ? path : "";
    g_free(path);
    return found;
}

class NamedNetworkNamespace {
public:
    explicit NamedNetworkNamespace(const std::string& word)
        : _ip(FindProgram("ip")), _name("stepback-" + std::to_string(getpid()) + "-" + word) {
        if (_ip.empty()) {
            _error = "the ip program (iproute2) is not installed";
            return;
        }
        _error = RunProgram({_ip, "netns", "add", _name});
        if (!_error.empty()) return;
        _made = true;
        _error = Ip({"link", "set", "lo", "up"});
    }
    NamedNetworkNamespace(const NamedNetworkNamespace&) = delete;
    NamedNetworkNamespace& operator=(const NamedNetworkNamespace&) = delete;
    ~NamedNetworkNamespace() {
        if (_made) RunProgram({_ip, "netns", "del", _name});
    }

    // Empty when the namespace is there with lo up.
    const std::string& Error() const { return _error; }
    const std::string& Name() const { return _name; }
    const std::string& IpProgram() const { return _ip; }
    // Runs `ip -n <name> <arguments>`: "" or what went wrong.
    std::string Ip(const std::vector<std::string>& arguments) const {
        std::vector<std::string> command{_ip, "-n", _name};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return RunProgram(command);
    }
    // The arguments of `ip` that run `command` inside the namespace, for ChildProcess(IpProgram(), ...):
    // `ip netns exec` becomes the program itself, so its process id and process group stay.
    std::vector<std::string> ExecArguments(const std::vector<std::string>& command) const {
        std::vector<std::string> arguments{"netns", "exec", _name};
        arguments.insert(arguments.end(), command.begin(), command.end());
        return arguments;
    }

private:
    std::string _ip;
    std::string _name;
    std::string _error;
    bool _made = false;
};

}  // namespace test::support

/*
 * Runs the current GoogleTest case a second time, as a child process under `unshare --net`, and
 * turns the child's exit status and printed text into an outcome. An environment variable set only
 * for the child tells the two runs apart, so the same test body can branch on it. The outer run
 * first probes whether a namespace and veth pair can be made, and reports a skip if not. The child
 * then builds its own small network, refusing if it finds interfaces besides lo.
 */
#include "NetworkNamespace.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <vector>

namespace server::test {
namespace {

constexpr const char* InsideVariable = "STEPBACK_PAIRING_IN_NAMESPACE";

// ExitStatus stays -1 when the program could not be started, and Output then holds the reason.
struct Ran {
    bool Started = false;
    int ExitStatus = -1;
    std::string Output;
};

// The argv entries point into `arguments`, which must outlive the call. A null `environment` lets
// the child inherit this process's.
Ran Run(const std::vector<std::string>& arguments, char** environment = nullptr) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    Ran ran;
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = 0;
    GError* error = nullptr;
    // This succeeds once the child has been started and waited for, even if the child failed, so
    // callers check both Started and ExitStatus.
    ran.Started = g_spawn_sync(nullptr, argv.data(), environment, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err,
                               &status, &error);
    if (!ran.Started) {
        ran.Output = error ? error->message : "cannot start " + arguments[0];
        g_clear_error(&error);
        return ran;
    }
    ran.Output = std::string(out ? out : "") + (err ? err : "");
    g_free(out);
    g_free(err);
    // A child killed by a signal gets the shell's convention: signal 9 gives 128 + 9 = 137, so it
    // never looks like success.
    ran.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return ran;
}

std::string Program(const char* name) {
    gchar* path = g_find_program_in_path(name);
    std::string found = path ? path : "";
    g_free(path);
    return found;
}

}  // namespace

bool NetworkNamespace::Inside() {
    const char* value = std::getenv(InsideVariable);
    return value && std::string(value) == "1";
}

NamespaceRun NetworkNamespace::RunCurrentTest(bool privateMounts) {
    NamespaceRun run;
    run.Result = NamespaceRun::Outcome::Skipped;
    const std::string unshare = Program("unshare");
    const std::string ip = Program("ip");
    if (unshare.empty() || ip.empty()) {
        run.Output = "needs the unshare and ip programs (util-linux, iproute2) to make a network namespace";
        return run;
    }
    // A throwaway namespace tells whether namespaces and veth pairs can be made here at all.
    std::vector<std::string> probeCommand{unshare, "--net"};
    // The probe asks for the same namespaces as the real run, so a missing mount privilege is a
    // skip here and not a failure later.
    if (privateMounts) probeCommand.push_back("--mount");
    probeCommand.insert(probeCommand.end(), {"--", ip, "link", "add", "stepback0", "type", "veth", "peer", "name",
                                             "stepback1"});
    const Ran probe = Run(probeCommand);
    if (!probe.Started || probe.ExitStatus != 0) {
        run.Output = "cannot make a network namespace with a veth pair here (needs root or CAP_SYS_ADMIN and "
                     "CAP_NET_ADMIN, and veth support): " + probe.Output;
        return run;
    }
    gchar* self = g_file_read_link("/proc/self/exe", nullptr);
    const std::string program = self ? self : "";
    g_free(self);
    if (program.empty()) {
        run.Result = NamespaceRun::Outcome::Failed;
        run.Output = "cannot find the test program's own path";
        return run;
    }
    // Null unless a test is running, so this must be called from a test's body or fixture.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    // g_get_environ returns a copy, so this process never sees the variable; g_environ_setenv
    // takes over that list and returns the one to free.
    char** environment = g_environ_setenv(g_get_environ(), InsideVariable, "1", TRUE);
    std::vector<std::string> command{unshare, "--net"};
    if (privateMounts) command.push_back("--mount");
    // Without colour codes the result tag and the count after it stay adjacent, as the search for
    // "[  PASSED  ] 1 test" needs.
    command.insert(command.end(), {"--", program, filter, "--gtest_color=no"});
    const Ran inner = Run(command, environment);
    g_strfreev(environment);
    run.Output = inner.Output;
    if (!inner.Started || inner.ExitStatus != 0) {
        run.Result = NamespaceRun::Outcome::Failed;
    } else if (inner.Output.find("[  SKIPPED ]") != std::string::npos) {
        run.Result = NamespaceRun::Outcome::Skipped;
    } else if (inner.Output.find("[  PASSED  ] 1 test") != std::string::npos) {
        run.Result = NamespaceRun::Outcome::Passed;
    } else {
        run.Result = NamespaceRun::Outcome::Failed;
    }
    return run;
}

std::string NetworkNamespace::SetUp() {
    const std::string ip = Program("ip");
    const Ran links = Run({ip, "-o", "link", "show"});
    if (!links.Started || links.ExitStatus != 0) return "ip link show failed: " + links.Output;
    std::istringstream lines(links.Output);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        if (line.find(": lo:") == std::string::npos)
            return "not a fresh network namespace (it has more than lo), so nothing was changed: " + line;
    }
    // Order matters: the pair must exist before its ends get addresses. A failing step ends the
    // setup without undoing earlier ones.
    const std::vector<std::vector<std::string>> steps = {
        {ip, "link", "set", "lo", "up"},
        {ip, "link", "add", "stepback0", "type", "veth", "peer", "name", "stepback1"},
        {ip, "addr", "add", std::string(ServiceAddress) + "/24", "dev", "stepback0"},
        {ip, "addr", "add", std::string(OtherAddress) + "/24", "dev", "stepback1"},
        {ip, "link", "set", "stepback0", "up"},
        {ip, "link", "set", "stepback1", "up"},
    };
    for (const auto& step : steps) {
        const Ran ran = Run(step);
        if (!ran.Started || ran.ExitStatus != 0) {
            std::string command;
            for (const auto& part : step) command += part + " ";
            return command + "failed: " + ran.Output;
        }
    }
    return {};
}

}  // namespace server::test

#pragma once
// Runs a test case again in a network namespace of its own, so that a browser and the service can
// talk over a real (non-loopback) interface without any traffic leaving the machine: the copy of
// the test program runs under `unshare --net`, brings up lo and a veth pair whose two ends both
// stay inside the namespace, and the case's body runs there.
//
//   TEST_F(Suite, Case) {
//       if (!NetworkNamespace::Inside()) return RunInNamespace();  // the outer run
//       ...                                                          // inside the namespace
//   }

#include <string>

namespace server::test {

struct NamespaceRun {
    enum class Outcome { Passed, Failed, Skipped };
    Outcome Result = Outcome::Failed;
    // The inner run's output, or why no namespace could be made.
    std::string Output;
};

class NetworkNamespace {
public:
    // The two ends of the veth pair; the service listens on the first.
    static constexpr const char* ServiceAddress = "10.77.0.1";
    static constexpr const char* OtherAddress = "10.77.0.2";

    // True in the copy of the program that runs inside the namespace.
    static bool Inside();
    // Runs the current test case again inside a new namespace and waits for it. With
    // `privateMounts` the run also gets a mount namespace of its own, so that the named network
    // namespaces it makes (`ip netns add`, kept as mounts) vanish with it even if it dies.
    static NamespaceRun RunCurrentTest(bool privateMounts = false);
    // Inside: brings up lo and the veth pair. Refuses (with the reason) when the namespace holds any
    // interface but lo, so that it can never change the machine's own network.
    static std::string SetUp();
};

}  // namespace server::test

// stepback-service under load on loopback: the signed-in home list (50 videos) and the like
// toggle, measured by a small closed-loop load generator of our own (GnuTLS clients on keep-alive
// connections). The service's worker threads are pinned to CPUs 0 and 1, the generator to the
// others, so the numbers are what two cores of service give. Run under `taskset -c 0,1` (two
// allowed CPUs) nothing is pinned and the generator shares the two cores with the service. Counters: requests per second and
// latency percentiles (milliseconds). Bounded: a fixed number of requests per run.
//
// Each benchmark runs on three stores, side by side in one run (the last argument): 0 the SQLite
// file, 1 one instance on PostgreSQL, 2 two instances on one PostgreSQL database with the
// connections spread over both, as behind a load balancer, and their signalling relay shared
// through a throwaway Redis server (tests/server/redis-server-fixture) when redis-server is
// installed (counter "redis"), as a deployment runs them. The PostgreSQL runs start a throwaway
// cluster (tests/server/postgres-cluster), its server processes pinned to the service's two CPUs
// too; without PostgreSQL installed they are left out.

#include <benchmark/benchmark.h>
#include <gnutls/gnutls.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/Database.h"
#include "server/Migrations.h"
#include "server/FormCodec.h"
#include "server/Service.h"
#include "server/signal/SignalRelay.h"
#include "service/Json.h"

namespace {

using Clock = std::chrono::steady_clock;

// One keep-alive HTTPS connection speaking just enough HTTP/1.1 for the bench.
class Connection {
public:
    // Every step up to the end of the TLS handshake has to succeed before Ok() turns true. After a
    // failed connect the constructor returns with _session still null and _ok false, a state the
    // destructor can handle.
    Connection(int port, const std::string& caFile) {
        gnutls_certificate_allocate_credentials(&_credentials);
        gnutls_certificate_set_x509_trust_file(_credentials, caFile.c_str(), GNUTLS_X509_FMT_PEM);
        _fd = socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        // Requests are small writes that each wait for an answer. With Nagle's algorithm on, the
        // kernel could hold a segment back until earlier data is acknowledged, and that wait would
        // show up in the latencies.
        setsockopt(_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
        gnutls_init(&_session, GNUTLS_CLIENT);
        gnutls_set_default_priority(_session);
        gnutls_credentials_set(_session, GNUTLS_CRD_CERTIFICATE, _credentials);
        gnutls_server_name_set(_session, GNUTLS_NAME_DNS, "localhost", 9);
        // The certificate is checked inside the handshake, against the name "localhost" although
        // the socket connects to the loopback address. A certificate that doesn't verify therefore
        // ends as a failed handshake, and _ok stays false.
        gnutls_session_set_verify_cert(_session, "localhost", 0);
        gnutls_transport_set_int(_session, _fd);
        int rc;
        // Non-fatal codes, such as an interrupted call or a warning alert, only mean that the
        // handshake has to be called again.
        do rc = gnutls_handshake(_session);
        while (rc < 0 && !gnutls_error_is_fatal(rc));
        _ok = rc == 0;
        _host = "localhost:" + std::to_string(port);
    }
    // The order matters: the closing alert needs the socket still open, and the session refers to
    // the credentials, so they are freed last. GNUTLS_SHUT_WR sends the alert without waiting for
    // the peer's own.
    ~Connection() {
        if (_session) {
            gnutls_bye(_session, GNUTLS_SHUT_WR);
            gnutls_deinit(_session);
        }
        if (_fd >= 0) close(_fd);
        gnutls_certificate_free_credentials(_credentials);
    }
    bool Ok() const { return _ok; }

    // Sends one request and reads the whole answer; returns the status (0 on failure).
    int Request(const std::string& method, const std::string& path, const std::string& token, const std::string& body,
                std::string* answerBody = nullptr, const char* contentType = "application/json",
                std::string* answerHead = nullptr) {
        std::string request = method + " " + path + " HTTP/1.1\r\nHost: " + _host + "\r\n";
        if (!token.empty()) request += "Authorization: Bearer " + token + "\r\n";
        // A PUT or POST with an empty body still announces Content-Length: 0, so that the server
        // knows where the request ends on a connection that stays open.
        if (!body.empty() || method != "GET")
            request += std::string("Content-Type: ") + contentType + "\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\n";
        request += "\r\n" + body;
        if (!WriteAll(request)) return 0;
        // Headers.
        size_t headerEnd;
        // The buffer is searched before anything is read, since one TLS record can bring the
        // headers and part or all of the body together.
        while ((headerEnd = _buffer.find("\r\n\r\n")) == std::string::npos)
            if (!ReadMore()) return 0;
        const std::string head = _buffer.substr(0, headerEnd);
        // What is left in the buffer after this is the beginning of the body.
        _buffer.erase(0, headerEnd + 4);
        // "HTTP/1.1 " is nine characters long, so the number starts at index 9: "HTTP/1.1 303 See
        // Other" gives 303.
        const int status = std::atoi(head.c_str() + 9);
        if (answerHead) *answerHead = head;
        // Stays 0 when the answer has no Content-Length, which is then taken as an empty body.
        size_t length = 0;
        // Goes from line break to line break, which skips the status line. The header name is
        // compared without regard to case, and strtoul passes over the blank after the colon.
        for (size_t at = 0; (at = head.find("\r\n", at)) != std::string::npos;) {
            at += 2;
            if (strncasecmp(head.c_str() + at, "Content-Length:", 15) == 0)
                length = std::strtoul(head.c_str() + at + 15, nullptr, 10);
        }
        while (_buffer.size() < length)
            if (!ReadMore()) return 0;
        if (answerBody) *answerBody = _buffer.substr(0, length);
        // Only this answer's bytes are dropped, so that the next Request on the same connection
        // starts reading at its own status line.
        _buffer.erase(0, length);
        return status;
    }

private:
    // GnuTLS may take only part of the text in one call, so the loop goes on from `sent`. After a
    // non-fatal error `sent` is unchanged and the call is repeated with the same pointer and size,
    // as GnuTLS requires.
    bool WriteAll(const std::string& text) {
        size_t sent = 0;
        while (sent < text.size()) {
            const ssize_t n = gnutls_record_send(_session, text.data() + sent, text.size() - sent);
            if (n < 0 && !gnutls_error_is_fatal(static_cast<int>(n))) continue;
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }
    bool ReadMore() {
        char chunk[65536];
        ssize_t n;
        do n = gnutls_record_recv(_session, chunk, sizeof chunk);
        while (n < 0 && !gnutls_error_is_fatal(static_cast<int>(n)));
        // 0 means that the peer closed the connection. Callers are still waiting for bytes at that
        // point, so it counts as a failure just like an error.
        if (n <= 0) return false;
        _buffer.append(chunk, static_cast<size_t>(n));
        return true;
    }

    int _fd = -1;
    gnutls_session_t _session = nullptr;
    gnutls_certificate_credentials_t _credentials = nullptr;
    bool _ok = false;
    std::string _host;
    std::string _buffer;
};

// The CPUs this process may use, in order.
std::vector<int> AllowedCpus() {
    // Process id 0 means the calling thread, not the whole process. The result is the full set
    // only on a thread that hasn't been pinned, so the main thread must stay unpinned for
    // Separate() and the Pin functions to agree.
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    return cpus;
}

// With more than two CPUs allowed, the service gets the first two and the generator the rest.
bool Separate() { return AllowedCpus().size() > 2; }

// Has to run on the load thread itself. A new thread inherits the mask of its creator, the
// unpinned main thread, so with CPUs 0 to 3 allowed it sees all four and keeps 2 and 3.
void PinLoadThread() {
    const auto cpus = AllowedCpus();
    if (cpus.size() <= 2) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (size_t i = 2; i < cpus.size(); ++i) CPU_SET(cpus[i], &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

// Pins the service's API worker threads (named "stepback-api<n>") to the first two allowed CPUs.
void PinServiceWorkers() {
    // Reaches only threads that exist at the time of the call, so it has to come after the last
    // Service::Start. The workers of both instances in a two-instance run end up on the same two
    // CPUs.
    const auto cpus = AllowedCpus();
    if (cpus.size() <= 2) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpus[0], &set);
    CPU_SET(cpus[1], &set);
    // Each entry here is named after a kernel thread id, which is what sched_setaffinity takes.
    // The kernel cuts thread names to 15 characters, so comparing the 12-character prefix still
    // works for numbered workers.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind("stepback-api", 0) == 0)
            sched_setaffinity(std::atoi(task.path().filename().c_str()), sizeof set, &set);
    }
}

// The values are the "store" argument of the benchmarks, which StoreOf casts straight to this
// type, so they have to match the list in Stores.
enum class Store { Sqlite = 0, Postgres = 1, TwoInstances = 2 };

bool PostgresInstalled() {
    // With the error_code overload a missing directory gives an empty iteration instead of an
    // exception, and the answer is false.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec))
        if (std::filesystem::exists(entry.path() / "bin/initdb", ec)) return true;
    return false;
}

// The throwaway PostgreSQL cluster of the program, with one database "bench".
struct BenchCluster {
    // Declared before Url, whose initialiser reads it. The process id keeps two bench runs at the
    // same time out of each other's folder.
    std::string Folder = "/tmp/stepback-bench-pg-" + std::to_string(getpid());
    std::string Url = "postgresql:///bench?host=" + Folder + "/socket&user=stepback";
    std::string Error;

    BenchCluster() {
        const std::string start = "bash " STEPBACK_POSTGRES_CLUSTER " start " + Folder + " >/dev/null";
        // Either sign is enough: a non-zero exit of the script, or the marker file "unavailable"
        // in the folder. The error text makes BenchService give up and its benchmarks skip.
        if (std::system(start.c_str()) != 0 || std::filesystem::exists(Folder + "/unavailable")) {
            Error = "the PostgreSQL cluster did not start";
            return;
        }
        // Connects to the maintenance database "postgres", because "bench" doesn't exist until the
        // statement below has run.
        auto admin = server::Database::Connect("", server::DatabaseLimits{.Url = "postgresql:///postgres?host=" +
                                                                                 Folder + "/socket&user=stepback"});
        if (!admin.Ok() || !admin.Value()->Execute("CREATE DATABASE bench").Ok()) Error = "no bench database";
        PinServer();
    }
    // Runs at program exit. The PostgreSQL-backed services call Cluster() while they are being
    // built, so the cluster is complete before them and is destroyed after them: no service
    // outlives its database.
    ~BenchCluster() {
        const std::string stop = "bash " STEPBACK_POSTGRES_CLUSTER " stop " + Folder + " >/dev/null";
        (void)std::system(stop.c_str());
    }
    // The postmaster and what it forks later run on the service's CPUs, as SQLite does inside the
    // workers.
    void PinServer();
};

void BenchCluster::PinServer() {
    const auto cpus = AllowedCpus();
    if (cpus.size() <= 2) return;
    // The first line of postmaster.pid is the postmaster's process id. If the file can't be read,
    // pid stays 0 and nothing is pinned.
    std::ifstream pidFile(Folder + "/data/postmaster.pid");
    int pid = 0;
    pidFile >> pid;
    if (pid <= 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpus[0], &set);
    CPU_SET(cpus[1], &set);
    // Affinity is inherited across fork, so pinning the postmaster also covers each backend it
    // starts for a later connection.
    sched_setaffinity(pid, sizeof set, &set);
    // The helpers it already started (checkpointer, writer, autovacuum) too.
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        // Entries of /proc that aren't processes, and processes that have just ended, give no line
        // here and are passed over.
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        if (!std::getline(stat, text)) continue;
        // The second field is the command name in parentheses, which may itself hold blanks or
        // parentheses, so the last ')' is looked for. In "812 (postgres) S 800 ..." the text from
        // close + 2 on is "S 800 ...", which gives state S and parent 800.
        const size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        int parent = 0;
        char state = 0;
        std::istringstream(text.substr(close + 2)) >> state >> parent;
        if (parent == pid) sched_setaffinity(std::atoi(entry.path().filename().c_str()), sizeof set, &set);
    }
}

// Started by the first call and kept until the program exits, so a run that uses only the SQLite
// store never starts a cluster.
BenchCluster& Cluster() {
    static BenchCluster cluster;
    return cluster;
}

// The throwaway Redis server of the two-instance run; Url is empty without redis-server.
struct BenchRedis {
    std::string Folder = "/tmp/stepback-bench-redis-" + std::to_string(getpid());
    std::string Url;

    BenchRedis() {
        const std::string start = "bash " STEPBACK_REDIS_FIXTURE " start " + Folder + " >/dev/null";
        // Url is set only if the script succeeded and the socket is there. Otherwise it stays
        // empty, and the two-instance run goes ahead without a shared relay instead of failing.
        if (std::system(start.c_str()) == 0 && std::filesystem::exists(Folder + "/redis.sock"))
            Url = "unix:" + Folder + "/redis.sock";
    }
    ~BenchRedis() {
        const std::string stop = "bash " STEPBACK_REDIS_FIXTURE " stop " + Folder + " >/dev/null";
        (void)std::system(stop.c_str());
    }
};

// Called only for Store::TwoInstances, so the other stores never start a Redis server.
BenchRedis& Redis() {
    static BenchRedis redis;
    return redis;
}

// One service (or two on one database) per store for the whole program: 50 public videos, one
// signed-in user.
struct BenchService {
    std::string DataDirectory;
    std::string SecondDirectory;
    std::unique_ptr<server::RunningService> Running;
    std::unique_ptr<server::RunningService> Second;
    std::string UserId;
    std::string Token;
    // Empty after a complete setup. Otherwise it holds the first step that failed, and the
    // benchmarks skip with this text instead of measuring a half-built service.
    std::string Error;
    // The two instances' relay goes through Redis.
    bool SharedRelay = false;

    explicit BenchService(Store store) {
        std::string pattern = (std::filesystem::temp_directory_path() / "stepback-bench-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, which is why it gets the string's
        // own writable buffer.
        DataDirectory = mkdtemp(pattern.data());
        server::ServiceOptions options;
        if (store != Store::Sqlite) {
            if (!Cluster().Error.empty()) {
                Error = Cluster().Error;
                return;
            }
            options.Storage.Url = Cluster().Url;
        }
        options.DataDirectory = DataDirectory;
        options.Host = "127.0.0.1";
        // No fixed ports, as up to four instances can be alive in this process at once. Clients
        // ask the running instance for ApiPort().
        options.ApiPort = 0;
        options.Port = 0;
        options.GenerateSampleMedia = false;
        // Counted per instance, so a two-instance run asks for four workers in all.
        options.Workers = 2;
        if (store == Store::TwoInstances && !Redis().Url.empty()) {
            server::SignalOptions relay;
            relay.RedisUrl = Redis().Url;
            options.ConfigurePairingServer = server::SignalRelay::Configurer(relay);
            SharedRelay = true;
        }
        auto running = server::Service::Start(options);
        if (!running.Ok()) {
            Error = running.Error();
            return;
        }
        Running = std::move(running).Value();
        if (store == Store::TwoInstances) {
            std::string second = (std::filesystem::temp_directory_path() / "stepback-bench-XXXXXX").string();
            SecondDirectory = mkdtemp(second.data());
            // Everything else in the options stays as for the first instance, so both use the same
            // database URL and, when Redis is there, the same relay settings.
            options.DataDirectory = SecondDirectory;
            auto other = server::Service::Start(options);
            if (!other.Ok()) {
                Error = other.Error();
                return;
            }
            Second = std::move(other).Value();
        }
        // Done once, through the first instance, since a second one reads the same database.
        // Pinning waits until both instances have their threads, and signing in comes last because
        // it already sends requests.
        AddVideosUpTo(50);
        PinServiceWorkers();
        SignIn();
    }
    // The instances are stopped before their directories are removed from under them. The
    // error_code overloads keep a failed removal from throwing out of a destructor.
    ~BenchService() {
        Second.reset();
        Running.reset();
        std::error_code ec;
        std::filesystem::remove_all(DataDirectory, ec);
        if (!SecondDirectory.empty()) std::filesystem::remove_all(SecondDirectory, ec);
    }

    // The instance connection `c` goes to: turn about, as a load balancer spreads them.
    server::RunningService& For(int c) const { return Second && c % 2 ? *Second : *Running; }

    // Copies original videos until `total` of type 2 exist; it needs at least one original to
    // copy. For n = 23 it takes the original at offset 3, appends "-copy23" to the id and adds 23
    // ms to the creation time, so ids stay unique. An offset past the last original inserts
    // nothing, and the loop moves on to the next n. Copies are never copied again, thanks to the
    // NOT LIKE condition.
    void AddVideosUpTo(int total) {
        auto db = Running->OpenDatabase();
        for (int n = 0;; ++n) {
            auto count = db.Value()->Query("SELECT COUNT(*) FROM videos WHERE type = 2");
            if (!count->Step() || count->ColumnInt(0) >= total) break;
            auto copy = db.Value()->Query(
                "INSERT INTO videos (id, creator_id, title, short_description, description, url, image_url, width, "
                "height, category_id, length_seconds, difficulty, type, tags, created_ms) "
                "SELECT id || '-copy' || ?1, creator_id, title, short_description, description, url, image_url, "
                "width, height, category_id, length_seconds, difficulty, type, tags, created_ms + ?1 "
                "FROM videos WHERE type = 2 AND id NOT LIKE '%-copy%' LIMIT 1 OFFSET ?2");
            copy->Bind(1, n).Bind(2, n % 20);
            copy->Run();
        }
    }

    // Signs in as a browser would, in two steps: the form answers with a redirect that carries a
    // one-time code, and the code is then exchanged for the User with its access token. Connection
    // doesn't follow redirects, so nothing has to listen at the redirect address.
    void SignIn() {
        Connection connection(Running->ApiPort(), Running->CaCertificateFile());
        const std::string form = "redirect_uri=" + server::FormCodec::Escape("http://127.0.0.1:9/cb") +
                                 "&state=s&name=bench&passphrase=bench-pass";
        std::string head;
        if (connection.Request("POST", "/signin/authorize", "", form, nullptr, "application/x-www-form-urlencoded",
                               &head) != 303) {
            Error = "the sign-in form did not redirect";
            return;
        }
        const size_t at = head.find("code=");
        if (at == std::string::npos) {
            Error = "the redirect carries no code";
            return;
        }
        // The code ends at the next parameter or at the end of the header line. With
        // "code=ab12&state=s" found at 40, it starts at 45 and the '&' is at 49, so the length is
        // 49 - 40 - 5 = 4.
        const std::string code = head.substr(at + 5, head.find_first_of("&\r", at + 5) - at - 5);
        std::string userJson;
        if (connection.Request("GET", "/Workout/api/users/wx-login?code=" + code, "", "", &userJson) != 200) {
            Error = "code exchange failed";
            return;
        }
        auto user = service::FromJson<service::User>(userJson);
        if (!user.Ok()) {
            Error = "the sign-in answer is not a User";
            return;
        }
        // A missing field becomes an empty string. The benchmarks test the token for that and
        // skip.
        UserId = user.Value().Id.value_or("");
        Token = user.Value().AccessToken.value_or("");
    }
};

// Each service is built on first use and shared by all benchmarks of its store, so likes and
// copied videos carry over from one to the next. The SQLite service is built by the first call
// whatever store is asked for.
BenchService& Shared(Store store) {
    static BenchService sqlite(Store::Sqlite);
    if (store == Store::Sqlite) return sqlite;
    if (store == Store::Postgres) {
        static BenchService postgres(Store::Postgres);
        return postgres;
    }
    // Its own database: the first PostgreSQL service's likes and sign-ins stay out of it.
    static BenchService two = [] {
        auto admin = server::Database::Connect("", server::DatabaseLimits{.Url = "postgresql:///postgres?host=" +
                                                                                 Cluster().Folder + "/socket&user=stepback"});
        if (admin.Ok()) (void)admin.Value()->Execute("CREATE DATABASE bench_two");
        // The constructor below reads this Url, so it has to change first. The single-instance
        // PostgreSQL service has to be built before this point, or it would land in bench_two as
        // well; Stores lists store 1 before store 2, which gives that order.
        Cluster().Url = "postgresql:///bench_two?host=" + Cluster().Folder + "/socket&user=stepback";
        // BenchService can be neither copied nor moved, so it has to be returned as a temporary,
        // which is built directly in `two`.
        return BenchService(Store::TwoInstances);
    }();
    return two;
}

// `index` is the position in the Args of the benchmark. Stores passes {connections, store}, so the
// benchmarks use 1.
Store StoreOf(const benchmark::State& state, int index) { return static_cast<Store>(state.range(index)); }

struct LoadResult {
    double RequestsPerSecond = 0;
    double P50Ms = 0;
    double P99Ms = 0;
    int64_t Failures = 0;
};

// `connections` keep-alive connections, each on its own thread on CPUs 2 and up, each sending
// `perConnection` requests back to back.
template <class MakeRequest>
LoadResult RunLoad(BenchService& service, int connections, int perConnection, MakeRequest makeRequest) {
    // One list per connection, all created before the threads start. Each thread writes only to
    // its own list, so no lock is needed or timed.
    std::vector<std::vector<double>> latencies(static_cast<size_t>(connections));
    std::atomic<int64_t> failures{0};
    std::atomic<int> ready{0};
    // The start gate: connections are made and handshakes finished before any thread sends, so
    // their cost stays out of the figures.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c) {
        // `c` is copied because the loop goes on changing it. The rest may be captured by
        // reference, since every thread is joined before RunLoad returns.
        threads.emplace_back([&, c]() {
            PinLoadThread();
            Connection connection(service.For(c).ApiPort(), service.For(c).CaCertificateFile());
            auto& mine = latencies[static_cast<size_t>(c)];
            // Reserved up front so that the list doesn't have to grow, and move its contents,
            // between two requests.
            mine.reserve(static_cast<size_t>(perConnection));
            // Counted for a failed connection too; otherwise the wait for `ready` below would
            // never end.
            ++ready;
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < perConnection && connection.Ok(); ++i) {
                const auto start = Clock::now();
                // A failed request is counted and its time is recorded as well, so req_per_s
                // covers all requests sent. Read it together with the "failures" counter.
                if (!makeRequest(connection, c, i)) ++failures;
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            }
            // A connection that never came up counts all its requests as failed but adds no
            // latencies: one such out of 8 with 2,000 requests each gives 2,000 failures and
            // 14,000 latencies.
            if (!connection.Ok()) failures += perConnection;
        });
    }
    while (ready.load() < connections) std::this_thread::yield();
    const auto start = Clock::now();
    go = true;
    for (auto& thread : threads) thread.join();
    // Measured to the end of the slowest thread, including the closing of its connection.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (auto& list : latencies) all.insert(all.end(), list.begin(), list.end());
    std::sort(all.begin(), all.end());
    LoadResult result;
    result.Failures = failures.load();
    // With no connection up there is nothing to index below; the rates stay 0 and only Failures is
    // filled.
    if (all.empty()) return result;
    result.RequestsPerSecond = static_cast<double>(all.size()) / seconds;
    result.P50Ms = all[all.size() / 2];
    // Picked by position in the sorted list: for 16,000 latencies P50 is index 8,000 and P99 index
    // 15,840.
    result.P99Ms = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    return result;
}

void Report(benchmark::State& state, const LoadResult& result) {
    // Tells a reader of the results whether service and generator had separate CPUs; figures with
    // 0 and 1 here aren't comparable.
    state.counters["service_cpus_alone"] = Separate() ? 1 : 0;
    state.counters["req_per_s"] = result.RequestsPerSecond;
    state.counters["p50_ms"] = result.P50Ms;
    state.counters["p99_ms"] = result.P99Ms;
    state.counters["failures"] = static_cast<double>(result.Failures);
}

void BM_SignedInHomeList(benchmark::State& state) {
    BenchService& service = Shared(StoreOf(state, 1));
    if (!service.Error.empty() || service.Token.empty()) {
        state.SkipWithError(("service: " + service.Error).c_str());
        return;
    }
    const std::string path = "/Workout/api/workout/users/" + service.UserId + "/videos?type=Index";
    size_t bytes = 0;
    {
        // One request outside the timed loop shows what is being measured: the number of videos
        // and the size of the answer. A count of -1 means that the body didn't parse as a video
        // list.
        Connection probe(service.Running->ApiPort(), service.Running->CaCertificateFile());
        std::string body;
        probe.Request("GET", path, service.Token, "", &body);
        auto videos = service::FromJson<std::vector<service::Video>>(body);
        state.counters["videos"] = videos.Ok() ? static_cast<double>(videos.Value().size()) : -1;
        bytes = body.size();
    }
    for (auto _ : state) {
        // 2,000 requests per connection, so 16,000 in all for 8 connections and 32,000 for 16.
        const auto result = RunLoad(service, static_cast<int>(state.range(0)), 2000, [&](Connection& connection, int, int) {
            return connection.Request("GET", path, service.Token, "") == 200;
        });
        Report(state, result);
    }
    state.counters["redis"] = service.SharedRelay ? 1 : 0;
    state.counters["answer_bytes"] = static_cast<double>(bytes);
}
// The stores this machine has: the PostgreSQL ones only with PostgreSQL installed.
void Stores(benchmark::internal::Benchmark* bench, std::vector<int64_t> connections) {
    // The names follow the order of the Args below, and StoreOf relies on the store being second.
    bench->ArgNames({"connections", "store"});
    for (int64_t store : {0, 1, 2}) {
        if (store != 0 && !PostgresInstalled()) continue;
        for (int64_t count : connections) bench->Args({count, store});
    }
}
// One iteration is already a whole load run. Wall-clock time is used because the work happens on
// other threads, which the main thread's CPU time doesn't include.
BENCHMARK(BM_SignedInHomeList)
    ->Apply([](benchmark::internal::Benchmark* bench) { Stores(bench, {8, 16}); })
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_LikeToggle(benchmark::State& state) {
    BenchService& service = Shared(StoreOf(state, 1));
    if (!service.Error.empty() || service.Token.empty()) {
        state.SkipWithError(("service: " + service.Error).c_str());
        return;
    }
    // All connections toggle the same video for the same user, so they compete for the same data
    // instead of spreading over many rows.
    const std::string body = R"({"VideoId":"yoga-01","UserId":")" + service.UserId + R"("})";
    for (auto _ : state) {
        // Even requests like and odd ones unlike. With 1,000 per connection the last one is number
        // 999, so each connection ends on an unlike.
        const auto result = RunLoad(service, static_cast<int>(state.range(0)), 1000, [&](Connection& connection, int, int i) {
            return connection.Request("PUT", i % 2 ? "/Workout/api/workout/videos/unlike"
                                                   : "/Workout/api/workout/videos/like",
                                      service.Token, body) == 200;
        });
        Report(state, result);
    }
    state.counters["redis"] = service.SharedRelay ? 1 : 0;
}
BENCHMARK(BM_LikeToggle)
    ->Apply([](benchmark::internal::Benchmark* bench) { Stores(bench, {8}); })
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The home list while other people like and unlike: one request in ten is a toggle, so the list's
// cached answer is made again after every one of them.
void BM_HomeListWhileLiking(benchmark::State& state) {
    BenchService& service = Shared(StoreOf(state, 1));
    if (!service.Error.empty() || service.Token.empty()) {
        state.SkipWithError(("service: " + service.Error).c_str());
        return;
    }
    const std::string list = "/Workout/api/workout/users/" + service.UserId + "/videos?type=Index";
    const std::string body = R"({"VideoId":"dance-01","UserId":")" + service.UserId + R"("})";
    for (auto _ : state) {
        // The 8 connections are fixed here; the argument given at registration only labels the
        // run, so the two have to be changed together. Requests 9, 29, 49 like and 19, 39, 59
        // unlike, which makes 100 of each among a connection's 2,000.
        const auto result = RunLoad(service, 8, 2000, [&](Connection& connection, int, int i) {
            if (i % 10 == 9)
                return connection.Request("PUT", (i / 10) % 2 ? "/Workout/api/workout/videos/unlike"
                                                              : "/Workout/api/workout/videos/like",
                                          service.Token, body) == 200;
            return connection.Request("GET", list, service.Token, "") == 200;
        });
        Report(state, result);
    }
    state.counters["redis"] = service.SharedRelay ? 1 : 0;
}
BENCHMARK(BM_HomeListWhileLiking)
    ->Apply([](benchmark::internal::Benchmark* bench) { Stores(bench, {8}); })
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

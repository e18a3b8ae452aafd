// /Upload against the running service over TLS on loopback: a stranger's upload is refused from
// its head before any of its body is sent, and a large upload streams to disk without the
// service's memory growing with it.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <thread>
#include <unistd.h>

#include "server/ServiceHarness.h"
#include "server/TlsTestClient.h"
#include "server/UploadSink.h"

namespace server::test {
namespace {

namespace fs = std::filesystem;

const std::string kId = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr int64_t kAnnounced = 200LL * 1000 * 1000;

// The resident memory of this process (the service runs in it), in bytes.
int64_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    int64_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<int64_t>(sysconf(_SC_PAGESIZE));
}

std::string Hex(const unsigned char* bytes, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// SHA-256 over pieces, on OpenSSL's EVP interface; the context is freed with its handle.
using Digest = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

Digest NewSha256() {
    Digest digest(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr);
    return digest;
}

void Add(const Digest& digest, std::string_view bytes) { EVP_DigestUpdate(digest.get(), bytes.data(), bytes.size()); }

std::string Finish(const Digest& digest) {
    unsigned char bytes[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(digest.get(), bytes, &size);
    return Hex(bytes, size);
}

std::string FileSha256(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const Digest digest = NewSha256();
    std::string buffer(1 << 20, '\0');
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        Add(digest, std::string_view(buffer.data(), static_cast<size_t>(in.gcount())));
    }
    return Finish(digest);
}

std::string Head(int port, const std::string& token, int64_t contentLength) {
    std::string head = "POST /Upload HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
                       "\r\nContent-Type: multipart/form-data; boundary=bnd\r\nContent-Length: " +
                       std::to_string(contentLength) + "\r\n";
    if (!token.empty()) head += "Authorization: Bearer " + token + "\r\n";
    return head + "\r\n";
}

class UploadService : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(service.Started()) << service.StartError(); }

    ServiceHarness service;
};

TEST_F(UploadService, AStrangersHugeUploadIsRefusedBeforeItsBodyIsSent) {
    const int port = service.Running().ApiPort();
    for (const std::string& token : {std::string(), std::string("forged-token")}) {
        SCOPED_TRACE("token '" + token + "'");
        auto client = TlsTestClient::Connect(port, service.Running().CaCertificateFile());
        ASSERT_NE(client, nullptr);
        ASSERT_TRUE(client->Send(Head(port, token, kAnnounced)));
        // Not a byte of the 200 MB goes out: the answer must come on the head alone.
        const auto answer = client->ReadAnswer(30000);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->Status, 401);
        EXPECT_NE(answer->Body.find("Authorization"), std::string::npos) << answer->Body;
    }
    EXPECT_FALSE(fs::exists(service.DataDirectory() + "/uploads") &&
                 !fs::is_empty(service.DataDirectory() + "/uploads"));
}

TEST_F(UploadService, AHugeUploadStreamsToDiskWithoutTheServiceHoldingIt) {
    const auto user = service.SignIn("uwe");
    const int port = service.Running().ApiPort();
    const std::string opening = "--bnd\r\nContent-Disposition: form-data; name=\"file\"; filename=\"long.mp4\"\r\n"
                                "Content-Type: video/mp4\r\n\r\n";
    const std::string closing = "\r\n--bnd\r\nContent-Disposition: form-data; name=\"id\"\r\n\r\n" + kId +
                                "\r\n--bnd--\r\n";
    const int64_t fileBytes = kAnnounced;
    const int64_t length = static_cast<int64_t>(opening.size()) + fileBytes + static_cast<int64_t>(closing.size());

    auto client = TlsTestClient::Connect(port, service.Running().CaCertificateFile());
    ASSERT_NE(client, nullptr);

    // The peak of resident memory while the upload goes through, sampled from another thread.
    const int64_t baseline = ResidentBytes();
    std::atomic<int64_t> peak{baseline};
    std::atomic<bool> sampling{true};
    std::thread sampler([&] {
        while (sampling.load()) {
            const int64_t now = ResidentBytes();
            if (now > peak.load()) peak.store(now);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });

    // The file is generated as it is sent, in pieces, and hashed on the way; nothing keeps it.
    const Digest sent = NewSha256();
    std::mt19937_64 random(42);
    std::string piece(256 * 1024, '\0');
    bool delivered = client->Send(Head(port, *user.AccessToken, length)) && client->Send(opening);
    bool sawTemporary = false;
    for (int64_t left = fileBytes; delivered && left > 0;) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(piece.size())));
        for (size_t i = 0; i + 8 <= n; i += 8) {
            const uint64_t word = random();
            std::memcpy(piece.data() + i, &word, 8);
        }
        Add(sent, std::string_view(piece.data(), n));
        delivered = client->Send(std::string_view(piece.data(), n));
        left -= static_cast<int64_t>(n);
        // Half way, the bytes so far are in a hidden temporary file of the user's folder.
        if (!sawTemporary && left < fileBytes / 2) {
            std::error_code ec;
            for (const auto& entry : fs::directory_iterator(service.DataDirectory() + "/uploads/" + *user.Id, ec))
                sawTemporary = sawTemporary ||
                               entry.path().filename().string().starts_with(UploadSink::TemporaryPrefix);
        }
    }
    delivered = delivered && client->Send(closing);
    const auto answer = client->ReadAnswer(60000);
    sampling.store(false);
    sampler.join();

    ASSERT_TRUE(delivered);
    ASSERT_TRUE(answer.has_value());
    ASSERT_EQ(answer->Status, 200) << answer->Body;
    const std::string stored = kId + "-long.mp4";
    EXPECT_EQ(answer->Body, "{\"Name\":\"" + stored + "\",\"Size\":" + std::to_string(fileBytes) + "}");
    EXPECT_TRUE(sawTemporary);
    const fs::path file = fs::path(service.DataDirectory()) / "uploads" / *user.Id / stored;
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(static_cast<int64_t>(fs::file_size(file)), fileBytes);
    EXPECT_EQ(FileSha256(file), Finish(sent));
    // Only the stored file is left in the folder.
    int entries = 0;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
    // The body was 200 MB; the service (and this client) grew by a small fraction of that at most.
    const int64_t growth = peak.load() - baseline;
    std::printf("resident memory: %lld MB before, peak %lld MB during a %lld MB upload\n",
                static_cast<long long>(baseline >> 20), static_cast<long long>(peak.load() >> 20),
                static_cast<long long>(fileBytes / 1000000));
    EXPECT_LT(growth, 40LL * 1024 * 1024) << "resident memory grew by " << (growth >> 20) << " MB";
}

}  // namespace
}  // namespace server::test

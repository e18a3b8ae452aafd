// The QR-code endpoint over HTTPS on loopback: pictures and data beyond the caps are refused with
// a message that names the cap, and a repeated request is answered from the kept picture.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/FormCodec.h"
#include "server/ServiceHarness.h"

namespace server::test {
namespace {

std::string QrPath(const std::string& data, int size, int margin = 0, const std::string& error = "L") {
    return "/action/qrcode/generate?data=" + FormCodec::Escape(data) + "&output=image%2Fjpeg&error=" + error +
           "&type=0&margin=" + std::to_string(margin) + "&size=" + std::to_string(size);
}

TEST(QrCodeEndpoint, RefusesLongDataAndLargePictures) {
    ServiceHarness service;
    ASSERT_TRUE(service.Started()) << service.StartError();
    struct Case {
        std::string Data;
        int Size;
        int Margin;
        int Status;
        std::string Message;
    };
    const std::vector<Case> cases = {
        {std::string(2900, 'a'), 23, 0, 400, "at most 1024"},     // what took 85 ms before
        {std::string(1025, 'a'), 1, 0, 400, "at most 1024"},      // one byte over
        {std::string(1024, 'a'), 1, 0, 200, ""},                  // the longest that is taken
        {std::string(300, 'a'), 20, 4, 400, "pixels wide; at most 1024"},
        {"https://192.168.1.20:8080/?clientId=x", 8, 4, 200, ""},  // a pairing code stays possible
    };
    for (const auto& c : cases) {
        const auto answer = service.Client().Get(service.Url(QrPath(c.Data, c.Size, c.Margin)));
        EXPECT_EQ(answer.Status, c.Status) << c.Data.size() << " bytes at size " << c.Size << ": " << answer.Body;
        if (c.Status == 200) {
            EXPECT_EQ(answer.Header("content-type"), "image/jpeg");
            EXPECT_EQ(answer.Body.substr(0, 2), "\xFF\xD8");
        } else {
            EXPECT_NE(answer.Body.find(c.Message), std::string::npos) << answer.Body;
        }
    }
}

TEST(QrCodeEndpoint, RepeatedRequestsComeFromTheCacheOfEveryWorker) {
    ServiceHarness service{[](ServiceOptions& options) { options.Workers = 3; }};
    ASSERT_TRUE(service.Started()) << service.StartError();
    const std::string path = QrPath("https://192.168.1.20:8080/?clientId=cache-test", 6, 2);
    const auto first = service.Client().Get(service.Url(path));
    ASSERT_EQ(first.Status, 200) << first.Body;
    EXPECT_EQ(first.Header("x-stepback-cache"), "miss");
    // New connections land on any of the workers; every one answers from the same cache.
    for (int i = 0; i < 8; ++i) {
        HttpsClient fresh(service.Running().CaCertificateFile());
        const auto again = fresh.Get(service.Url(path + "&" + std::to_string(1694257661221 + i)));
        ASSERT_EQ(again.Status, 200);
        EXPECT_EQ(again.Header("x-stepback-cache"), "hit") << i;
        EXPECT_EQ(again.Body, first.Body);
    }
    // Other values make another picture.
    const auto other = service.Client().Get(service.Url(QrPath("https://192.168.1.20:8080/?clientId=cache-test", 7, 2)));
    ASSERT_EQ(other.Status, 200);
    EXPECT_EQ(other.Header("x-stepback-cache"), "miss");
    EXPECT_NE(other.Body, first.Body);
    // A refused request is not kept: asking again is refused again.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(service.Client().Get(service.Url(QrPath(std::string(1025, 'a'), 1))).Status, 400);
}

}  // namespace
}  // namespace server::test

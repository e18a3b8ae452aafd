// Uploads, media files with byte ranges, the CA download and the QR-code pictures, over HTTPS on
// loopback.

#include <gtest/gtest.h>
#include <turbojpeg.h>
#include <zbar.h>

#include <glib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "server/FormCodec.h"
#include "server/ServiceHarness.h"
#include "service/Json.h"

namespace server::test {
namespace {

// Starts a service for each test, puts files straight into its media directory or sends them as
// uploads, and compares the answers with the bytes and names that are expected. Media and Upload
// build the requests, so the tests mostly state paths, ranges and file names next to the status
// they expect. Refusals are often checked by body as well as by status, to show that no content
// slipped out with them. The fixture passes this small limit to the service, so that one test can
// exceed it with a short body.
constexpr int64_t kUploadLimit = 256 * 1024;

class Files : public ::testing::Test {
protected:
    // The service is already built as a member when this runs. A failed ASSERT here keeps the test
    // body from running against a service that did not start.
    void SetUp() override {
        ASSERT_TRUE(service.Started()) << service.StartError();
        // A media file with known bytes.
        std::mt19937 random(7);
        content.resize(100000);
        // The generator has a fixed seed, so the 100000 bytes are the same in each run, and varied
        // bytes make a range cut at the wrong offset show up in the comparison.
        for (auto& c : content) c = static_cast<char>(random());
        // The temporary stream closes at the end of the statement, so the whole file is on disk
        // before the first request.
        std::ofstream(service.Running().MediaDirectory() + "/probe.mp4", std::ios::binary) << content;
        std::filesystem::create_directories(service.Running().MediaDirectory() + "/sub");
        std::ofstream(service.Running().MediaDirectory() + "/sub/cover.jpeg") << "jpeg";
    }

    // An empty `range` sends no Range header at all, which is how a test asks for the whole file.
    HttpAnswer Media(const std::string& path, const std::string& range = "") {
        HttpCall call;
        call.Url = service.Url(path);
        if (!range.empty()) call.Headers = {{"Range", range}};
        return service.Client().Send(call);
    }

    // `fileName` goes into the part's header as it is: quoted, or after "filename*=" when
    // `extended` (RFC 8187, percent-encoded bytes).
    HttpAnswer Upload(const std::string& token, const std::string& id, const std::string& fileName,
                      const std::string& bytes, bool extended = false) {
        const std::string boundary = "----stepback-test-boundary";
        const std::string nameParameter =
            extended ? "filename*=UTF-8''" + fileName : "filename=\"" + fileName + "\"";
        // The file part comes before the id part, so the service meets the file's bytes before the
        // id they are stored under. The boundary must not occur inside `bytes`, or the part would
        // end early.
        std::string body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; " + nameParameter +
                           "\r\nContent-Type: video/mp4\r\n\r\n" + bytes + "\r\n--" + boundary +
                           "\r\nContent-Disposition: form-data; name=\"id\"\r\n\r\n" + id + "\r\n--" + boundary +
                           "--\r\n";
        HttpCall call;
        call.Method = "POST";
        call.Url = service.Url("/Upload");
        call.ContentType = "multipart/form-data; boundary=" + boundary;
        call.Body = body;
        // The token goes in as given, even when empty; the 401 check depends on that.
        call.Token = token;
        return service.Client().Send(call);
    }

    // gtest makes a new fixture object for each test, so each one gets its own service and no
    // files carry over.
    ServiceHarness service{[](ServiceOptions& options) { options.UploadLimitBytes = kUploadLimit; }};
    std::string content;
};

TEST_F(Files, MediaAnswersRangesAsPlayersAskThem) {
    auto whole = Media("/video-game/files/probe.mp4");
    ASSERT_EQ(whole.Status, 200);
    EXPECT_EQ(whole.Body, content);
    EXPECT_EQ(whole.Header("content-type"), "video/mp4");
    EXPECT_EQ(whole.Header("accept-ranges"), "bytes");

    struct Case {
        std::string Range;
        int Status;
        size_t First;
        size_t Length;
        std::string ContentRange;
    };
    // With 100000 bytes the last offset is 99999. The suffix form -500 starts at 100000 - 500 =
    // 99500, and an end of 200000 is cut to 99999, which leaves 50000 bytes. A start of 100000 is
    // just past the end and gives 416. Several ranges at once, or a unit other than bytes, are
    // answered with the whole file, status 200 and no Content-Range.
    const Case cases[] = {
        {"bytes=0-99", 206, 0, 100, "bytes 0-99/100000"},
        {"bytes=99990-", 206, 99990, 10, "bytes 99990-99999/100000"},
        {"bytes=-500", 206, 99500, 500, "bytes 99500-99999/100000"},
        {"bytes=50000-200000", 206, 50000, 50000, "bytes 50000-99999/100000"},
        {"bytes=100000-", 416, 0, 0, "bytes */100000"},
        {"bytes=0-1,5-6", 200, 0, 100000, ""},
        {"items=0-5", 200, 0, 100000, ""},
    };
    for (const auto& c : cases) {
        auto answer = Media("/video-game/files/probe.mp4", c.Range);
        EXPECT_EQ(answer.Status, c.Status) << c.Range;
        EXPECT_EQ(answer.Header("content-range"), c.ContentRange) << c.Range;
        // First and Length mean nothing for a 416, so its body is not compared.
        if (c.Status != 416) {
            EXPECT_EQ(answer.Body, content.substr(c.First, c.Length)) << c.Range;
        }
    }
    EXPECT_EQ(Media("/video-game/files/sub/cover.jpeg").Body, "jpeg");
}

TEST_F(Files, MediaPathsStayInsideTheMediaDirectory) {
    // This link has an ordinary name inside the media directory but leads to the database, so
    // checking the request path's text alone would not stop it.
    std::filesystem::create_symlink(service.Running().DatabaseFile(), service.Running().MediaDirectory() + "/db.mp4");
    // Besides the link, these try plain and percent-encoded dots, an encoded slash, a missing
    // file, a folder, and an absolute path behind a double slash.
    for (const std::string path : {"/video-game/files/../stepback.db", "/video-game/files/%2e%2e/stepback.db",
                                   "/video-game/files/..%2fstepback.db", "/video-game/files/db.mp4",
                                   "/video-game/files/nothing.mp4", "/video-game/files/sub",
                                   "/video-game/files//etc/passwd"}) {
        auto answer = Media(path);
        EXPECT_TRUE(answer.Status == 404 || answer.Status == 400) << path << " " << answer.Status;
        // A SQLite file begins with the text "SQLite format 3", so this search would find a leaked
        // database even if the status looked right.
        EXPECT_EQ(answer.Body.find("SQLite"), std::string::npos) << path;
    }
}

TEST_F(Files, HiddenNamesAreNotServedInAnySegment) {
    const std::string media = service.Running().MediaDirectory();
    // The words "made" and "hidden" in these files are markers: finding either in an answer means
    // that content was served.
    std::ofstream(media + "/.sample-media.json") << "{\"made\":true}";
    std::filesystem::create_directories(media + "/.private");
    std::ofstream(media + "/.private/clip.mp4") << "hidden-clip";
    std::ofstream(media + "/sub/.cover.jpeg") << "hidden-cover";
    // %2e and %2E both decode to a dot, so the hidden-name rule has to hold for the decoded name.
    // The cases cover a hidden file at the top, a hidden folder holding an ordinary file, and a
    // hidden file in an ordinary folder.
    for (const std::string path :
         {"/video-game/files/.sample-media.json", "/video-game/files/%2esample-media.json",
          "/video-game/files/.private/clip.mp4", "/video-game/files/sub/.cover.jpeg",
          "/video-game/files/sub/%2Ecover.jpeg"}) {
        const HttpAnswer answer = Media(path);
        EXPECT_EQ(answer.Status, 404) << path;
        EXPECT_EQ(answer.Body.find("hidden"), std::string::npos) << path;
        EXPECT_EQ(answer.Body.find("made"), std::string::npos) << path;
    }
    // Dots elsewhere in a name are ordinary.
    EXPECT_EQ(Media("/video-game/files/sub/cover.jpeg").Status, 200);
}

TEST_F(Files, UploadNamesAreStoredAsTheAnswerShowsThem) {
    const auto uma = service.SignIn("uma");
    struct Case {
        std::string Sent;
        std::string Stored;
        bool Extended = false;
    };
    // Each byte that is not valid UTF-8 becomes one underscore: FF FE gives two, the surrogate ED
    // A0 80 three. A valid but unwanted character becomes one underscore whatever its length, such
    // as the three-byte direction override E2 80 AE, the control character C2 85 or a space. Other
    // letters stay. Literals are split after an escape because a hex escape takes in every hex
    // digit that follows, as \xaf would with the f of "form".
    const Case cases[] = {
        {"bad%FF%FEname.mp4", "bad__name.mp4", true},
        {"cut%E4%B8.mp4", "cut__.mp4", true},
        {"turn%E2%80%AEgpj.mp4", "turn_gpj.mp4", true},
        {"%E7%BB%83%E4%B9%A0.mp4", "练习.mp4", true},
        {"bad\xff\xfe" "name.mp4", "bad__name.mp4"},
        {"cut\xe4\xb8" ".mp4", "cut__.mp4"},
        {"long\xc0\xaf" "form.mp4", "long__form.mp4"},
        {"surrogate\xed\xa0\x80.mp4", "surrogate___.mp4"},
        {"turn\xe2\x80\xae" "gpj.mp4", "turn_gpj.mp4"},
        {"c1\xc2\x85x.mp4", "c1_x.mp4"},
        {"练习 1.mp4", "练习_1.mp4"},
        {"é.mp4", "é.mp4"},
    };
    int index = 0;
    for (const auto& c : cases) {
        char id[37];
        // The prefix has 24 characters and %012d adds 12, which with the terminator fills the 37
        // bytes. A new id per case keeps rows with the same stored name, such as the two
        // bad__name.mp4, in separate files.
        std::snprintf(id, sizeof id, "0f8fad5b-d9cb-469f-a165-%012d", index++);
        const HttpAnswer answer = Upload(*uma.AccessToken, id, c.Sent, "bytes-" + c.Stored, c.Extended);
        ASSERT_EQ(answer.Status, 200) << c.Stored << " " << answer.Body;
        const std::string expected = std::string(id) + "-" + c.Stored;
        EXPECT_NE(answer.Body.find("\"Name\":\"" + expected + "\""), std::string::npos) << answer.Body;
        std::ifstream stored(service.DataDirectory() + "/uploads/" + *uma.Id + "/" + expected, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(stored)), std::istreambuf_iterator<char>());
        // The content repeats the expected name, so a file stored under another case's name would
        // be noticed.
        EXPECT_EQ(text, "bytes-" + c.Stored) << expected;
    }
    // Checks the names as they are on disk, not as the answer reports them; -1 tells GLib that the
    // string ends at its terminator.
    for (const auto& entry : std::filesystem::directory_iterator(service.DataDirectory() + "/uploads/" + *uma.Id))
        EXPECT_TRUE(g_utf8_validate(entry.path().filename().c_str(), -1, nullptr)) << entry.path();
    // Nothing else landed in the folder under a name of its own.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(service.DataDirectory() + "/uploads/" + *uma.Id)) {
        (void)entry;
        ++files;
    }
    // `index` now equals the number of uploads, so one file more or less in the folder fails here.
    EXPECT_EQ(files, index);
}

TEST_F(Files, UploadStoresTheFileUnderItsIdForTheUser) {
    const auto tia = service.SignIn("tia");
    const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    // The folders in the sent name are dropped, and the space and the exclamation mark become
    // underscores, so "../../My clip!.mp4" ends as "My_clip_.mp4" after the id.
    auto answer = Upload(*tia.AccessToken, id, "../../My clip!.mp4", "video-bytes");
    ASSERT_EQ(answer.Status, 200) << answer.Body;
    EXPECT_NE(answer.Body.find("\"Name\":\"" + id + "-My_clip_.mp4\""), std::string::npos) << answer.Body;
    std::ifstream stored(service.DataDirectory() + "/uploads/" + *tia.Id + "/" + id + "-My_clip_.mp4");
    std::string text((std::istreambuf_iterator<char>(stored)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "video-bytes");

    EXPECT_EQ(Upload("", id, "a.mp4", "x").Status, 401);
    EXPECT_EQ(Upload(*tia.AccessToken, "not-a-guid", "a.mp4", "x").Status, 400);
    // The file's bytes alone are one over the limit, 262145 against 262144.
    EXPECT_EQ(Upload(*tia.AccessToken, id, "a.mp4", std::string(kUploadLimit + 1, 'x')).Status, 413);
    HttpCall notMultipart;
    notMultipart.Method = "POST";
    notMultipart.Url = service.Url("/Upload");
    notMultipart.Token = *tia.AccessToken;
    notMultipart.Body = "{}";
    EXPECT_EQ(service.Client().Send(notMultipart).Status, 400);
}

TEST_F(Files, CaCertificateIsOfferedOnBothListeners) {
    std::ifstream file(service.Running().CaCertificateFile());
    const std::string pem((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Without this check an empty or missing file would give an empty `pem`, and the comparisons
    // below would prove little.
    ASSERT_NE(pem.find("BEGIN CERTIFICATE"), std::string::npos);
    // The pairing listener offers the certificate under two names, and all three addresses must
    // return the file byte for byte.
    for (const auto& url : {service.Url("/ca.crt"), service.PairingUrl("/ca.crt"), service.PairingUrl("/ca.pem")}) {
        auto answer = service.Client().Get(url);
        EXPECT_EQ(answer.Status, 200) << url;
        EXPECT_EQ(answer.Body, pem);
        EXPECT_EQ(answer.Header("content-type"), "application/x-x509-ca-cert");
    }
    auto page = service.Client().Get(service.PairingUrl("/ca"));
    EXPECT_EQ(page.Status, 200);
    EXPECT_NE(page.Body.find("href=\"/ca.crt\""), std::string::npos);
    // The pairing listener leaves every other path to the signalling relay added later.
    EXPECT_EQ(service.Client().Get(service.PairingUrl("/Workout/api/workout/categories")).Status, 404);
}

// Turns the JPEG into 8-bit gray pixels and returns the text of the first symbol zbar reports. The
// result is empty when no code is found and "not a JPEG" when the header cannot be read, so a
// failed comparison hints at the step that went wrong.
std::string DecodeQr(const std::string& jpeg) {
    using namespace zbar;
    tjhandle decoder = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    // The cast only satisfies the parameter type; decompression reads this buffer and does not
    // write to it.
    auto* bytes = reinterpret_cast<unsigned char*>(const_cast<char*>(jpeg.data()));
    if (tjDecompressHeader3(decoder, bytes, jpeg.size(), &width, &height, &subsampling, &colorspace) != 0) {
        tjDestroy(decoder);
        return "not a JPEG";
    }
    std::vector<unsigned char> gray(static_cast<size_t>(width) * height);
    // The pitch equals the width, so rows follow each other without padding, which is the layout
    // zbar expects for Y800, one byte per pixel.
    tjDecompress2(decoder, bytes, jpeg.size(), gray.data(), width, width, height, TJPF_GRAY, 0);
    tjDestroy(decoder);
    zbar_image_scanner_t* scanner = zbar_image_scanner_create();
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    zbar_image_t* image = zbar_image_create();
    zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image, static_cast<unsigned>(width), static_cast<unsigned>(height));
    // With no cleanup handler the image only borrows the pixels, so `gray` must outlive it.
    zbar_image_set_data(image, gray.data(), gray.size(), nullptr);
    std::string data;
    if (zbar_scan_image(scanner, image) > 0) {
        const zbar_symbol_t* symbol = zbar_image_first_symbol(image);
        // Copies the text into `data` while the image still exists, because the symbol belongs to
        // the scan result that is released below.
        if (symbol) data = zbar_symbol_get_data(symbol);
    }
    zbar_image_destroy(image);
    zbar_image_scanner_destroy(scanner);
    return data;
}

TEST_F(Files, QrPictureDecodesToThePairingLink) {
    // The request as the remote-camera panel builds it: the link escaped up to "clientId=", the id
    // as it is, then the fixed picture options and the bare time stamp.
    const std::string link = "https://192.168.1.20:8080/?clientId=";
    const std::string clientId = "a1b2c3d4-0000-4e5f-8a9b-0123456789ab";
    auto answer = service.Client().Get(service.Url("/action/qrcode/generate?data=" + FormCodec::Escape(link) +
                                                   clientId +
                                                   "&output=image%2Fjpeg&error=L&type=0&margin=0&size=4&1694257661221"));
    ASSERT_EQ(answer.Status, 200) << answer.Body;
    EXPECT_EQ(answer.Header("content-type"), "image/jpeg");
    // Comparing decoded text rather than picture bytes leaves the encoder free to change its
    // output as long as a scanner reads the same link.
    EXPECT_EQ(DecodeQr(answer.Body), link + clientId);

    // Three refusals: an error level that is none of L, M, Q and H, a size far above the 4 used
    // above, and no data at all.
    EXPECT_EQ(service.Client().Get(service.Url("/action/qrcode/generate?data=x&error=Z")).Status, 400);
    EXPECT_EQ(service.Client().Get(service.Url("/action/qrcode/generate?data=x&size=1000")).Status, 400);
    EXPECT_EQ(service.Client().Get(service.Url("/action/qrcode/generate")).Status, 400);
}

TEST_F(Files, LinkParserKnowsTheServicesOwnSampleClips) {
    const std::string clip = service.Url("/video-game/files/yoga-01.mp4");
    // The clip's address stands in the middle of other words, as in text copied from an app's
    // share button, so the parser has to find it there.
    auto answer = service.Client().Get(service.Url("/api?url=" + FormCodec::Escape("看看这个 " + clip + " 复制打开") +
                                                   "&minimal=false"));
    ASSERT_EQ(answer.Status, 200) << answer.Body;
    auto video = service::FromJson<service::DouYinVideo>(answer.Body);
    ASSERT_TRUE(video.Ok()) << answer.Body;
    ASSERT_TRUE(video.Value().video_data && video.Value().video_data->nwm_video_url_HQ);
    EXPECT_EQ(*video.Value().video_data->nwm_video_url_HQ, clip);
    // Each optional level is checked before the next is read; ASSERT ends the test here rather
    // than letting the line below dereference an empty one.
    ASSERT_TRUE(video.Value().cover_data && video.Value().cover_data->cover && video.Value().cover_data->cover->url_list);
    EXPECT_EQ(video.Value().cover_data->cover->url_list->front(), service.Url("/video-game/files/yoga-01.jpeg"));
    EXPECT_TRUE(video.Value().aweme_id.has_value());

    // The path is that of a known clip but the host is not this service, so the path alone must
    // not be enough for a match.
    auto elsewhere = service.Client().Get(
        service.Url("/api?url=" + FormCodec::Escape("https://v.example.com/video-game/files/yoga-01.mp4")));
    EXPECT_EQ(elsewhere.Status, 404);
    EXPECT_NE(elsewhere.Body.find("\"error\""), std::string::npos);
    // Here the host is right but no such clip exists. Both cases give 404, while a request without
    // any url gives 400 below.
    EXPECT_EQ(service.Client().Get(service.Url("/api?url=" + FormCodec::Escape(service.Url("/video-game/files/none.mp4"))))
                  .Status,
              404);
    EXPECT_EQ(service.Client().Get(service.Url("/api?minimal=false")).Status, 400);
}

}  // namespace
}  // namespace server::test

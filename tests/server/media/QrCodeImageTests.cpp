/*
 * Checks the QR pictures by reading them back: a JPEG is made, decoded to grey pixels, padded and
 * enlarged, and scanned with zbar, whose text must equal the input. Further tests cover how the
 * error level changes the size of the code, how the endpoint's query is parsed and refused, and
 * which data and picture sizes are turned down. The last test follows the cache through hits,
 * misses and evictions, where each step depends on the order of use left by the steps before it.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <turbojpeg.h>
#include <zbar.h>

#include "server/media/QrCodeCache.h"
#include "server/media/QrCodeImage.h"

namespace {

using server::QrCodeImage;
using server::QrErrorLevel;

// One byte per pixel and no padding between rows, so the pixel at x, y is Pixels[y * Width + x].
// Pad, Enlarge and Scan rely on this layout.
struct Gray {
    int Width = 0;
    int Height = 0;
    std::vector<unsigned char> Pixels;
};

// The header is read first because it gives the size of the pixel buffer. Failures are reported
// with EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value.
Gray DecodeJpeg(const std::vector<uint8_t>& jpeg) {
    Gray out;
    tjhandle handle = tjInitDecompress();
    int subsampling = 0, colorspace = 0;
    EXPECT_EQ(tjDecompressHeader3(handle, jpeg.data(), jpeg.size(), &out.Width, &out.Height, &subsampling,
                                  &colorspace),
              0);
    out.Pixels.resize(static_cast<size_t>(out.Width) * out.Height);
    // A pitch of 0 tells TurboJPEG that rows are packed, which matches the layout of Gray.
    EXPECT_EQ(tjDecompress2(handle, jpeg.data(), jpeg.size(), out.Pixels.data(), out.Width, 0, out.Height, TJPF_GRAY, 0),
              0);
    tjDestroy(handle);
    return out;
}

// A white border around the picture, as the paper around a printed code: scanners need a quiet
// zone, which a margin of 0 leaves out.
Gray Pad(const Gray& in, int border) {
    Gray out;
    out.Width = in.Width + 2 * border;
    out.Height = in.Height + 2 * border;
    // Everything starts white and only the inner rows are copied over it. For a picture 25 wide
    // and a border of 4, the result is 33 wide and the first row lands at index 4 * 33 + 4 = 136.
    out.Pixels.assign(static_cast<size_t>(out.Width) * out.Height, 0xFF);
    for (int y = 0; y < in.Height; ++y)
        std::copy_n(&in.Pixels[static_cast<size_t>(y) * in.Width], in.Width,
                    &out.Pixels[static_cast<size_t>(y + border) * out.Width + border]);
    return out;
}

// Nearest-neighbour enlargement, so that zbar sees modules of several pixels even at size 1.
Gray Enlarge(const Gray& in, int factor) {
    Gray out;
    out.Width = in.Width * factor;
    out.Height = in.Height * factor;
    out.Pixels.resize(static_cast<size_t>(out.Width) * out.Height);
    // Integer division maps each block of factor by factor output pixels to one source pixel: with
    // factor 4, columns 0 to 3 read column 0 and columns 4 to 7 read column 1.
    for (int y = 0; y < out.Height; ++y)
        for (int x = 0; x < out.Width; ++x)
            out.Pixels[static_cast<size_t>(y) * out.Width + x] =
                in.Pixels[static_cast<size_t>(y / factor) * in.Width + x / factor];
    return out;
}

// Every QR symbol zbar finds in the picture.
std::vector<std::string> Scan(const Gray& picture) {
    zbar::zbar_image_scanner_t* scanner = zbar::zbar_image_scanner_create();
    // All symbologies are switched off first and QR is switched on afterwards; the other way
    // round, this call would turn QR off again.
    zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    // Binary mode returns the bytes as stored, without a character set conversion, so the Chinese
    // text can be compared byte for byte.
    zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, 1);
    zbar::zbar_image_t* image = zbar::zbar_image_create();
    zbar::zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(image, static_cast<unsigned>(picture.Width), static_cast<unsigned>(picture.Height));
    // With no cleanup handler zbar does not free the pixels; they still belong to the picture,
    // which must outlive the image.
    zbar::zbar_image_set_data(image, picture.Pixels.data(), picture.Pixels.size(), nullptr);
    std::vector<std::string> found;
    if (zbar::zbar_scan_image(scanner, image) > 0) {
        for (const zbar::zbar_symbol_t* s = zbar::zbar_image_first_symbol(image); s != nullptr;
             s = zbar::zbar_symbol_next(s))
            found.emplace_back(zbar::zbar_symbol_get_data(s), zbar::zbar_symbol_get_data_length(s));
    }
    // The symbols belong to the image, so their data has been copied into strings before it is
    // destroyed.
    zbar::zbar_image_destroy(image);
    zbar::zbar_image_scanner_destroy(scanner);
    return found;
}

TEST(QrCodeImage, PicturesDecodeBackToTheirData) {
    const std::string pairing = "https://192.168.1.20:8080/?clientId=3f2a9c1e-77b0-4e6a-9d0f-0123456789ab";
    struct Case {
        std::string data;
        QrErrorLevel level;
        int margin;
        int size;
    };
    // The cases spread over all four levels, margins from 0 to 4 and module sizes from 1 to 5,
    // with text that is not ASCII, long data and a single character.
    const std::vector<Case> cases = {
        {pairing, QrErrorLevel::L, 0, 4},  // what the pairing panel asks for
        {pairing, QrErrorLevel::H, 4, 3},
        {"延时镜子 Stepback 跟练", QrErrorLevel::M, 2, 5},
        {std::string(600, 'x') + "end", QrErrorLevel::Q, 1, 2},
        {"1", QrErrorLevel::L, 4, 1},
    };
    for (const auto& c : cases) {
        auto jpeg = QrCodeImage::MakeJpeg(c.data, c.level, c.margin, c.size);
        ASSERT_TRUE(jpeg.Ok()) << c.data << ": " << jpeg.Error();
        // The size is checked first because the next lines index into the bytes.
        ASSERT_GE(jpeg.Value().size(), 4u);
        // 0xFF 0xD8 is the marker that every JPEG stream starts with.
        EXPECT_EQ(jpeg.Value()[0], 0xFF);
        EXPECT_EQ(jpeg.Value()[1], 0xD8);
        const Gray picture = DecodeJpeg(jpeg.Value());
        EXPECT_EQ(picture.Width, picture.Height);
        // Each module must be a whole number of pixels wide, or the module count below would be
        // rounded.
        EXPECT_EQ(picture.Width % c.size, 0);
        // A version v code has 17 + 4v modules; the picture adds the margin on both sides.
        const int modules = picture.Width / c.size - 2 * c.margin;
        EXPECT_EQ((modules - 17) % 4, 0) << modules;
        // The top-left finder pattern is dark, the margin light.
        const auto at = [&](int x, int y) { return picture.Pixels[static_cast<size_t>(y) * picture.Width + x]; };
        // JPEG is lossy, so dark and light are tested against thresholds and not against exactly 0
        // and 255.
        EXPECT_LT(at(c.margin * c.size, c.margin * c.size), 64);
        // With no margin the corner pixel is itself part of the finder pattern, so there is no
        // light pixel to test there.
        if (c.margin > 0) {
            EXPECT_GT(at(0, 0), 192);
        }
        // Rounds up so that a module is at least 4 pixels wide for the scanner: size 4 gives 7 / 4
        // = 1, size 3 gives 6 / 3 = 2 and so 6 pixels, size 1 gives 4.
        const int factor = (4 + c.size - 1) / c.size;
        // The border is four modules wide, the quiet zone the QR standard asks for, and is added
        // before enlarging so that it grows with the code.
        const auto found = Scan(Enlarge(Pad(picture, 4 * c.size), factor));
        ASSERT_EQ(found.size(), 1u) << c.data;
        EXPECT_EQ(found[0], c.data);
    }
}

TEST(QrCodeImage, HigherLevelsMakeLargerCodesForTheSameData) {
    const std::string data(80, 'a');
    int previous = 0;
    for (auto level : {QrErrorLevel::L, QrErrorLevel::M, QrErrorLevel::Q, QrErrorLevel::H}) {
        // With margin 0 and size 1 a module is one pixel, so the picture's width is the code's
        // side in modules.
        auto jpeg = QrCodeImage::MakeJpeg(data, level, 0, 1);
        ASSERT_TRUE(jpeg.Ok()) << jpeg.Error();
        const int side = DecodeJpeg(jpeg.Value()).Width;
        // Neighbouring levels may fit the same version, so an equal side is allowed; only
        // shrinking is an error.
        EXPECT_GE(side, previous);
        previous = side;
    }
    // After the loop this is the side at level H. A side of 25 is version 2 (17 + 4 * 2), so the
    // data must have needed a larger version than that.
    EXPECT_GT(previous, 25);
}

TEST(QrCodeImage, ReadsTheEndpointQueryAndRefusesBadValues) {
    // The pairing panel's query, after percent-decoding.
    auto app = QrCodeImage::ParseQuery({{"data", "https://h:8080/?clientId=abc"},
                                        {"output", "image/jpeg"},
                                        {"error", "L"},
                                        {"type", "0"},
                                        {"margin", "0"},
                                        {"size", "4"},
                                        {"1694257661221", ""}});
    // Parsing succeeds although the query ends with a key that is only a number and has no value:
    // a parameter the parser does not know is no error.
    ASSERT_TRUE(app.Ok()) << app.Error();
    EXPECT_EQ(app.Value().Data, "https://h:8080/?clientId=abc");
    EXPECT_EQ(app.Value().ErrorLevel, QrErrorLevel::L);
    EXPECT_EQ(app.Value().Margin, 0);
    EXPECT_EQ(app.Value().Size, 4);

    // Only data is required; margin and size fall back to 4 when they are left out.
    auto defaults = QrCodeImage::ParseQuery({{"data", "x"}});
    ASSERT_TRUE(defaults.Ok());
    EXPECT_EQ(defaults.Value().Margin, 4);
    EXPECT_EQ(defaults.Value().Size, 4);
    // The level is accepted in lower case too.
    EXPECT_EQ(QrCodeImage::ParseQuery({{"data", "x"}, {"error", "h"}}).Value().ErrorLevel, QrErrorLevel::H);

    // Each query is paired with a piece of the message it must produce. The margin of 41 and the
    // size of 0 lie just outside their ranges, and 99999999999, too large for a 32-bit int, is
    // answered like text that is no number.
    const std::vector<std::pair<std::map<std::string, std::string>, const char*>> bad = {
        {{}, "data is missing"},
        {{{"data", ""}}, "data is missing"},
        {{{"data", "x"}, {"error", "X"}}, "error=X must be one of L, M, Q, H"},
        {{{"data", "x"}, {"error", "LL"}}, "must be one of"},
        {{{"data", "x"}, {"margin", "-1"}}, "margin=-1 is not a whole number"},
        {{{"data", "x"}, {"margin", "41"}}, "margin=41 must be 0 to 40"},
        {{{"data", "x"}, {"margin", "4a"}}, "not a whole number"},
        {{{"data", "x"}, {"size", "0"}}, "size=0 must be 1 to 40"},
        {{{"data", "x"}, {"size", ""}}, "size= is not a whole number"},
        {{{"data", "x"}, {"size", "99999999999"}}, "not a whole number"},
        {{{"data", "x"}, {"output", "image/png"}}, "only image/jpeg"},
        {{{"data", "x"}, {"type", "zero"}}, "type=zero"},
    };
    for (const auto& [query, expected] : bad) {
        auto r = QrCodeImage::ParseQuery(query);
        ASSERT_FALSE(r.Ok()) << expected;
        EXPECT_NE(r.Error().find(expected), std::string::npos) << r.Error();
    }
}

TEST(QrCodeImage, RefusesDataAndPicturesThatDoNotFit) {
    EXPECT_FALSE(QrCodeImage::MakeJpeg("", QrErrorLevel::L, 0, 4).Ok());
    // One byte over the limit is refused even at L, the level that leaves the most room for data.
    auto tooLong = QrCodeImage::MakeJpeg(std::string(QrCodeImage::MaxDataBytes + 1, 'a'), QrErrorLevel::L, 0, 1);
    ASSERT_FALSE(tooLong.Ok());
    EXPECT_NE(tooLong.Error().find("at most"), std::string::npos);
    // The longest data that is taken fits at every level, even H.
    auto longestAtH = QrCodeImage::MakeJpeg(std::string(QrCodeImage::MaxDataBytes, 'a'), QrErrorLevel::H, 0, 1);
    ASSERT_TRUE(longestAtH.Ok()) << longestAtH.Error();
    EXPECT_LE(DecodeJpeg(longestAtH.Value()).Width, QrCodeImage::MaxSide);
    auto huge = QrCodeImage::MakeJpeg(std::string(QrCodeImage::MaxDataBytes, 'a'), QrErrorLevel::L, 40, 40);
    ASSERT_FALSE(huge.Ok());
    EXPECT_NE(huge.Error().find("pixels wide"), std::string::npos) << huge.Error();
    // Short data still may not ask for a picture wider than MaxSide pixels.
    auto wide = QrCodeImage::MakeJpeg("x", QrErrorLevel::L, 40, 40);
    ASSERT_FALSE(wide.Ok());
    EXPECT_NE(wide.Error().find("at most 1024"), std::string::npos) << wide.Error();
    // MakeJpeg checks margin and size itself, so callers that do not come through ParseQuery are
    // held to the limits too.
    EXPECT_FALSE(QrCodeImage::MakeJpeg("x", QrErrorLevel::L, -1, 4).Ok());
    EXPECT_FALSE(QrCodeImage::MakeJpeg("x", QrErrorLevel::L, 0, 0).Ok());
}

TEST(QrCodeCache, KeepsTheMostRecentlyUsedPicturesUpToItsCapacity) {
    // A capacity of 3 is small enough for the steps below to force evictions. Encoded counts the
    // pictures made so far, Size those held now.
    server::QrCodeCache cache(3);
    auto request = [](const std::string& data, int size = 4) {
        server::QrRequest r;
        r.Data = data;
        r.Size = size;
        return r;
    };
    auto first = cache.Get(request("a"));
    ASSERT_TRUE(first.Ok()) << first.Error();
    EXPECT_FALSE(first.Value().FromCache);
    auto again = cache.Get(request("a"));
    ASSERT_TRUE(again.Ok());
    EXPECT_TRUE(again.Value().FromCache);
    // The pictures are compared by content, through the pointers.
    EXPECT_EQ(*again.Value().Jpeg, *first.Value().Jpeg);
    EXPECT_EQ(cache.Encoded(), 1u);
    // Every request value is part of the key.
    server::QrRequest levelH = request("a");
    levelH.ErrorLevel = QrErrorLevel::H;
    server::QrRequest margin = request("a");
    margin.Margin = 0;
    // Each request differs from the first in one value only, so a hit here would mean that value
    // is missing from the key.
    for (const auto& other : {request("a", 5), levelH, margin}) {
        auto made = cache.Get(other);
        ASSERT_TRUE(made.Ok());
        EXPECT_FALSE(made.Value().FromCache);
    }
    EXPECT_EQ(cache.Encoded(), 4u);
    EXPECT_EQ(cache.Size(), 3u) << "never more than the capacity";
    // "a" at size 4 was the least recently used and went first; the three others are kept.
    EXPECT_FALSE(cache.Get(request("a")).Value().FromCache);
    // This miss makes the picture again and drops levelH, by now the least recently used. The
    // cache then holds margin, "a" at size 4 and "a" at size 5, oldest first.
    EXPECT_FALSE(cache.Get(request("a", 5)).Value().FromCache) << "pushed out by the line above";
    // The hit moves margin from the oldest place to the newest; without that, the request for "b"
    // would push it out.
    EXPECT_TRUE(cache.Get(margin).Value().FromCache);
    // A hit makes an entry the most recent: after "b" and "c", margin is still kept.
    ASSERT_TRUE(cache.Get(request("b")).Ok());
    // "b" has pushed out "a" at size 4 and "c" now pushes out "a" at size 5, leaving margin, "b"
    // and "c".
    ASSERT_TRUE(cache.Get(request("c")).Ok());
    EXPECT_TRUE(cache.Get(margin).Value().FromCache);
    // levelH left the cache when "a" at size 5 was made again, so it has to be encoded anew.
    EXPECT_FALSE(cache.Get(levelH).Value().FromCache);
    // Refused requests are not kept.
    const uint64_t encoded = cache.Encoded();
    EXPECT_FALSE(cache.Get(request(std::string(QrCodeImage::MaxDataBytes + 1, 'z'))).Ok());
    EXPECT_EQ(cache.Encoded(), encoded);
    EXPECT_EQ(cache.Size(), 3u);
}

}  // namespace

/*
 * Recognises links to the service's own sample media and answers them from two tables, without any
 * network access. The constructor fills both: file names from the seed catalogue, each leading to
 * its clip and cover, and the service's own host and port pairs. Parse then cuts the first address
 * out of the text, lets GLib split it, checks scheme, host and port against the second table and
 * looks the file name up in the first. Parse changes neither table.
 */
#include "server/media/LinkParser.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include <glib.h>

namespace server {
namespace {

using service::Fail;
using service::Result;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The first http:// or https:// address in a share text, up to the next white space.
std::string_view FirstAddress(std::string_view text) {
    size_t start = std::string_view::npos;
    for (std::string_view scheme : {"https://", "http://"}) {
        for (size_t at = text.find(scheme); at != std::string_view::npos; at = text.find(scheme, at + 1)) {
            // Inside a word ("xhttps://") is no address.
            if (at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1]))) {
                start = std::min(start, at);
                break;
            }
        }
    }
    if (start == std::string_view::npos) return {};
    size_t end = start;
    while (end < text.size() && !IsSpace(text[end])) ++end;
    return text.substr(start, end - start);
}

}  // namespace

LinkParser::LinkParser(const SeedCatalogue& seed, const std::vector<std::string>& ownAddresses) {
    auto add = [&](const SeedVideo& sv) {
        // A video without both names is left out, because an answer needs a clip and a cover.
        if (!sv.Video.Url || !sv.Video.ImageUrl) return;
        const std::string& clip = *sv.Video.Url;
        // The stem becomes the answer's id: "a.mp4" gives "a", and a name without a dot stays
        // whole.
        Media media{clip.substr(0, clip.rfind('.')), clip, *sv.Video.ImageUrl};
        // Both names lead to the same pair, so a link to the cover also yields the clip. A name
        // seen again replaces the earlier entry.
        _byFileName[media.Clip] = media;
        _byFileName[media.Cover] = media;
    };
    for (const auto& sv : seed.Videos) add(sv);
    for (const auto& sv : seed.StartPageSamples) add(sv);
    if (seed.DefaultVideo) add(*seed.DefaultVideo);

    for (const std::string& text : ownAddresses) {
        Address address;
        std::string_view rest = text;
        // "[::1]:8443" gives the host "::1" without its brackets, the form GLib reports, and
        // leaves ":8443" for the port check below.
        if (!rest.empty() && rest.front() == '[') {
            const size_t close = rest.find(']');
            if (close == std::string_view::npos) continue;
            address.Host = std::string(rest.substr(1, close - 1));
            rest.remove_prefix(close + 1);
        } else {
            const size_t colon = rest.rfind(':');
            // More than one ':' without brackets is a bare IPv6 address without a port.
            if (colon != std::string_view::npos && rest.find(':') == colon) {
                address.Host = std::string(rest.substr(0, colon));
                rest.remove_prefix(colon);
            } else {
                address.Host = std::string(rest);
                rest = {};
            }
        }
        if (!rest.empty()) {
            if (rest.front() != ':') continue;
            rest.remove_prefix(1);
            int port = 0;
            auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), port);
            // The whole rest must be a number from 1 to 65535; "8443x" or "0" drops this entry and
            // the loop goes on.
            if (ec != std::errc() || ptr != rest.data() + rest.size() || port <= 0 || port > 65535) continue;
            address.Port = port;
        }
        address.Host = Lower(address.Host);
        if (!address.Host.empty()) _own.push_back(address);
    }
}

// Ports are compared after filling in the scheme's default on both sides. An own address without a
// port matches https on 443 and http on 80, but not http on 443. The host must already be in lower
// case, as the constructor and Parse make it.
bool LinkParser::IsOwnAddress(const std::string& scheme, const std::string& host, int port) const {
    const int defaultPort = scheme == "https" ? 443 : 80;
    const int effective = port > 0 ? port : defaultPort;
    for (const Address& own : _own) {
        if (own.Host != host) continue;
        if ((own.Port > 0 ? own.Port : defaultPort) == effective) return true;
    }
    return false;
}

Result<service::DouYinVideo> LinkParser::Parse(std::string_view link, std::string_view mediaBaseUrl) const {
    const std::string address(FirstAddress(link));
    if (address.empty()) return Fail("no http or https link in the text");

    GError* error = nullptr;
    // Ownership: g_uri_parse returns a new GUri, released below.
    GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, &error);
    if (uri == nullptr) {
        const std::string message = error ? error->message : "unreadable";
        if (error) g_error_free(error);
        return Fail("the link cannot be read: " + message);
    }
    const std::string scheme = Lower(g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "");
    const std::string host = Lower(g_uri_get_host(uri) ? g_uri_get_host(uri) : "");
    const int port = g_uri_get_port(uri);
    const std::string path = g_uri_get_path(uri) ? g_uri_get_path(uri) : "";
    // The getters return pointers into the GUri, so the parts are copied into strings before it is
    // released.
    g_uri_unref(uri);

    if ((scheme != "https" && scheme != "http") || !IsOwnAddress(scheme, host, port))
        return Fail("the link does not point at this service");
    const std::string prefix = MediaPath;
    if (path.compare(0, prefix.size(), prefix) != 0) return Fail("the link names no sample video");
    // The rest of the path must equal a known name exactly, so no path from the link ever reaches
    // the file system.
    const auto found = _byFileName.find(path.substr(prefix.size()));
    if (found == _byFileName.end()) return Fail("the link names no sample video");

    const Media& media = found->second;
    const std::string clipUrl = JoinMediaUrl(mediaBaseUrl, media.Clip);
    const std::string coverUrl = JoinMediaUrl(mediaBaseUrl, media.Cover);
    service::DouYinVideo answer;
    answer.aweme_id = media.Stem;
    service::Cover cover;
    cover.url_list = std::vector<std::string>{coverUrl};
    answer.cover_data = service::CoverData{cover, cover};
    service::VideoData video;
    // The samples have no watermark, so every variant is the same clip.
    video.wm_video_url = clipUrl;
    video.wm_video_url_HQ = clipUrl;
    video.nwm_video_url = clipUrl;
    video.nwm_video_url_HQ = clipUrl;
    answer.video_data = video;
    return answer;
}

}  // namespace server

/*
 * Sends the app's web requests as engine tasks that wait frame by frame, and keeps downloaded
 * pictures as files in the documents folder. Plain requests go through Start, wait, then log a
 * failure or hand the body on. A picture request goes from GetTextureFromUrl to
 * DownloadImageIfNotExist, which answers from the file or joins one shared download per address;
 * when that ends, the cache is trimmed and the waiting callbacks decode the file. DownloadDic, the
 * table of downloads under way, has no lock, so all of this has to stay on one thread.
 */
#include "service/web/WebRequestHelper.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>

#include "engine/Assert.h"
#include "engine/Log.h"
#include "platform/http/PictureDecoder.h"
#include "service/JsonCodec.h"
#include "service/AppServices.h"
#include "service/JsonDocument.h"
#include "service/Store.h"
#include "service/web/AppTaskRunner.h"
#include "service/web/PictureDecodeQueue.h"

namespace service {
namespace {

// The installed services' client; null when none are installed.
platform::Http* HttpClient() {
    // Looked up on each call, so a change of the installed services takes effect with the next
    // request.
    const AppServices* services = AppServices::Current();
    return services ? services->Http : nullptr;
}

// downloadDic: an address is here exactly while its picture download is under way, with the
// callbacks waiting for it in the order they asked.
std::map<std::string, std::vector<std::function<void()>>>& DownloadDic() {
    static std::map<std::string, std::vector<std::function<void()>>> map;
    return map;
}

// The in-process service listens on loopback, on an API port that is new on every start.
bool IsLoopbackHost(std::string_view host) {
    std::string lower(host);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // rfind with position 0 tests for a prefix, so all of 127.x.x.x counts. The text test alone
    // does not make an address the app's own; WithoutLocalServicePort also asks IsOwnService.
    return lower == "localhost" || lower == "[::1]" || lower.rfind("127.", 0) == 0;
}

// `url` without the port of its authority when it names the app's own service on loopback, else
// `url` itself.
std::string WithoutLocalServicePort(std::string_view url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return std::string(url);
    const std::size_t hostStart = scheme + 3;
    // Without a path, query or fragment find_first_of gives npos, and min turns that into the end
    // of the address.
    const std::size_t authorityEnd = std::min(url.find_first_of("/?#", hostStart), url.size());
    const std::string_view authority = url.substr(hostStart, authorityEnd - hostStart);
    const std::size_t at = authority.rfind('@');
    const std::string_view hostPort = at == std::string_view::npos ? authority : authority.substr(at + 1);
    const std::size_t closing = hostPort.rfind(']');
    const std::size_t colon = hostPort.rfind(':');
    // A last colon inside the brackets belongs to an IPv6 host, not to a port: "[::1]" has no port
    // to remove.
    if (colon == std::string_view::npos || (closing != std::string_view::npos && colon < closing)) return std::string(url);
    // IsOwnService gets the whole address, because it compares origins with their port; after the
    // port is cut the comparison would fail.
    if (!IsLoopbackHost(hostPort.substr(0, colon)) || !WebRequestHelper::IsOwnService(url)) return std::string(url);
    const std::size_t portStart = hostStart + (authority.size() - hostPort.size()) + colon;
    return std::string(url.substr(0, portStart)) + std::string(url.substr(authorityEnd));
}

// The cache's bound in bytes: the picture_cache_mb setting, or its default before the Store is set up.
std::uintmax_t PictureCacheLimitBytes() {
    constexpr std::uintmax_t mb = 1024 * 1024;
    // The cast comes before the multiplication, so the product is formed in uintmax_t; a setting
    // of 5 gives 5,242,880 bytes.
    if (Store::IsConfigured() && Store::AppSettings().Has("picture_cache_mb"))
        return static_cast<std::uintmax_t>(Store::AppSettings().GetInt("picture_cache_mb")) * mb;
    return 200 * mb;
}

// When Documents() reports a failure the path from PathOf is used, so callers get a directory text
// in both cases and meet a missing folder only in their own file calls.
std::string PictureCacheDirectory() {
    auto documents = Store::Data().Documents();
    return documents ? documents.Value() : Store::Data().PathOf("Documents");
}

// A cached picture that is used again counts as recently used: the bound removes by last use.
void MarkUsed(const std::string& path) {
    // A failure here only leaves the old time on the file, which then goes earlier when
    // TrimPictureCache needs room.
    std::error_code ignored;
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now(), ignored);
}

// Only a regular file counts; a directory of the same name is not taken for a cached picture.
bool FileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Empty before the Store is set up, without a user or without a token. Callers rely on that:
// HeadersFor then adds no Authorization header and Scrub leaves the line as it is.
std::string SignedInToken() {
    if (!Store::IsConfigured()) return {};
    auto user = Store::GetUser();
    return user && user->AccessToken ? *user->AccessToken : std::string();
}

}  // namespace

platform::Http* WebRequestHelper::GetHttp() { return HttpClient(); }

// The token is read again for each line, so the one in force at the time of logging is the one
// replaced.
void WebRequestHelper::LogError(std::string_view line) {
    engine::Log::Error(UrlText::Scrub(line, SignedInToken()));
}

void WebRequestHelper::LogInfo(std::string_view line) { engine::Log::Info(UrlText::Scrub(line, SignedInToken())); }

// Compares scheme, host and port as a whole, so another host, or another port on the same host, is
// not the app's own. This decides where HeadersFor sends the user's token.
bool WebRequestHelper::IsOwnService(std::string_view url) {
    if (!Store::IsConfigured()) return false;
    const std::string origin = UrlText::Origin(url);
    // Needed before the comparison: a base address without a usable origin also yields "", and two
    // empty origins would count as equal.
    if (origin.empty()) return false;
    return origin == UrlText::Origin(Store::ApiServiceUrl()) || origin == UrlText::Origin(Store::HttpServiceUrl());
}

std::vector<platform::HttpHeader> WebRequestHelper::HeadersFor(std::string_view url, bool json) {
    std::vector<platform::HttpHeader> headers;
    if (json) headers.push_back({"Content-Type", "application/json"});
    // The token goes to the app's own service only; picture and file addresses on outside hosts
    // are requested without it.
    if (IsOwnService(url)) {
        const std::string token = SignedInToken();
        if (!token.empty()) headers.push_back({"Authorization", "Bearer " + token});
    }
    return headers;
}

// Shared start of Post, SendTyped and GetRequest. The caller owns the returned request and must
// keep it until it has finished with the response, which is read through a reference into it.
std::unique_ptr<platform::HttpRequest> WebRequestHelper::Start(platform::HttpMethod method, const std::string& url,
                                                               std::string body, bool json) {
    platform::Http* http = HttpClient();
    ENGINE_ASSERT(http, "WebRequestHelper: no HTTP client; install a service::AppServices with its Http (ScopedAppServices) at start-up");
    return http->Send(method, url, HeadersFor(url, json), std::move(body));
}

// The client's own error text comes first; without one the status speaks, as in "HTTP 404".
std::string WebRequestHelper::FailureText(const platform::HttpResponse& response) {
    if (!response.Error.empty()) return response.Error;
    return "HTTP " + std::to_string(response.Status);
}

// Rethrows to get at the text, so `error` must hold an exception; rethrowing a null exception_ptr
// is undefined. What does not derive from std::exception has no text to read.
std::string WebRequestHelper::ExceptionText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

template <>
Result<std::string> WebRequestHelper::ReadAnswer<std::string>(const std::string& body) {
    // An empty or whitespace-only body is not JSON and would fail to parse; it counts as an empty
    // text instead.
    bool blank = true;
    for (char c : body) blank = blank && (c == ' ' || c == '\t' || c == '\r' || c == '\n');
    if (blank) return std::string();
    auto parsed = JsonDocument::Parse(body);
    if (!parsed) return Fail("cannot read text: " + parsed.Error());
    const JsonValue root = parsed.Value().Root();
    // Any scalar answer is accepted as text: true gives "true" and null gives "". Numbers use
    // their literal, without a conversion that could change digits. Objects and arrays fail with
    // their type named. The results are strings of their own, since `parsed` ends with this call.
    switch (root.Type()) {
        case JsonType::String: return std::string(root.AsString());
        case JsonType::Integer:
        case JsonType::Float: return std::string(root.Literal());
        case JsonType::Boolean: return std::string(root.AsBool() ? "true" : "false");
        case JsonType::Null: return std::string();
        default: return Fail("cannot read text: the answer is " + std::string(json::JsonTypeName(root)));
    }
}

engine::Task WebRequestHelper::Post(std::string url, std::string json, TextCallback callback, TextCallback error) {
    auto request = Start(platform::HttpMethod::Post, url, std::move(json), true);
    auto answered = UntilDone(*request);
    co_await answered;
    const platform::HttpResponse& response = request->Response();
    if (response.Succeeded()) {
        // Only status 200 reaches `callback`. Another status that still counts as succeeded goes
        // to `error` with the body, and without a log line.
        if (response.Status == 200) {
            if (callback) callback(response.Body);
        } else if (error) {
            error(response.Body);
        }
        co_return;
    }
    // A failed request is logged with its reason, but `error` receives the response body, which
    // can be empty when no answer came.
    LogError("Error While Sending: " + FailureText(response));
    if (error) error(response.Body);
}

// Common part of the typed requests: onBody gets the raw body and does the reading. It runs only
// on success and must not be empty; after a failure the log line is the only sign.
engine::Task WebRequestHelper::SendTyped(platform::HttpMethod method, std::string url, std::string json,
                                         std::function<void(const std::string&)> onBody) {
    auto request = Start(method, url, std::move(json), true);
    auto answered = UntilDone(*request);
    co_await answered;
    const platform::HttpResponse& response = request->Response();
    if (!response.Succeeded()) {
        LogError("Error While Sending: " + FailureText(response));
        co_return;
    }
    onBody(response.Body);
}

engine::Task WebRequestHelper::GetRequest(std::string url, AnswerCallback callback) {
    // The request lives in this frame; stopping the task drops it, which cancels the transfer.
    auto request = Start(platform::HttpMethod::Get, url, {}, false);
    auto answered = UntilDone(*request);
    co_await answered;
    const platform::HttpResponse& response = request->Response();
    if (!response.Succeeded()) {
        // The callback gets the full body, the log line below a redacted one. A sign-in answer can
        // carry a token that is not yet the signed-in user's, so the scrubbing in LogError would
        // not know it.
        const std::string error = FailureText(response) + "\n" + response.Body;
        LogError(FailureText(response) + "\n" + UrlText::WithoutAccessTokenMembers(response.Body));
        if (callback) callback("", error);
        co_return;
    }
    LogInfo(UrlText::WithoutAccessTokenMembers(response.Body));
    if (callback) callback(response.Body, "");
}

engine::TaskOf<bool> WebRequestHelper::DownloadFile(std::string url, std::string savePath,
                                                    ProgressCallback progressCallback) {
    platform::Http* http = HttpClient();
    ENGINE_ASSERT(http, "WebRequestHelper: no HTTP client; install a service::AppServices with its Http (ScopedAppServices) at start-up");
    auto request = http->Download(url, HeadersFor(url, false), savePath);
    // Progress is reported once per frame while the transfer runs, and not after it ends: a caller
    // cannot count on a last call with the full value, and a request that is done at once makes no
    // call.
    while (!request->IsDone()) {
        if (progressCallback) progressCallback(request->DownloadProgress());
        co_await engine::Wait::NextFrame();
    }
    const platform::HttpResponse& response = request->Response();
    if (!response.Succeeded()) {
        LogError("Download error: " + FailureText(response));
        co_return false;
    }
    co_return true;
}

engine::Task WebRequestHelper::Download(std::string url, std::string savePath, TextCallback callback,
                                        ProgressCallback progressCallback) {
    ENGINE_ASSERT(callback, "WebRequestHelper::Download: the callback is required; pass one that takes the saved path");
    // savePath is copied here, not moved, because the callback needs it after the download.
    auto download = DownloadFile(std::move(url), savePath, std::move(progressCallback));
    // The callback runs only when the file was saved; a failure ends in the log line of
    // DownloadFile.
    if (co_await std::move(download)) callback(savePath);
}

std::string WebRequestHelper::ImageCacheFileName(std::string_view url) {
    // The local service's port changes on every start; with it in the name nothing cached would
    // ever be found again, and the cache would grow by a copy of each picture per run.
    const std::string key = WithoutLocalServicePort(url);
    std::string name;
    name.reserve(key.size());
    for (char c : key)
        if (c != '/' && c != '\0') name += c;
    // These two name folders, not files. The empty name tells callers that the address cannot be
    // cached, and ImageCachePath passes it on as an empty path.
    if (name == "." || name == "..") return {};
    return name;
}

std::string WebRequestHelper::ImageCachePath(std::string_view url) {
    const std::string name = ImageCacheFileName(url);
    if (name.empty()) return {};
    return PictureCacheDirectory() + "/" + name;
}

// Lists the cached files with size and last use, then removes the oldest until the total fits the
// limit. With a limit of 200 MB and files of 90, 80 and 60 MB from oldest to newest, the total of
// 230 falls to 140 after the first, and the loop stops with 1 removed. `keep` counts towards the
// total but stays, so one very large picture can leave the cache above its limit.
std::size_t WebRequestHelper::TrimPictureCache(const std::string& keep) {
    namespace fs = std::filesystem;
    const std::string directory = PictureCacheDirectory();
    struct Entry {
        fs::file_time_type Used;
        std::uintmax_t Size;
        fs::path Path;
    };
    std::vector<Entry> entries;
    std::uintmax_t total = 0;
    // The music library keeps its sample track in the same folder: it is an entry of the library,
    // not a cached picture, and removing it would leave the entry without its file.
    std::vector<fs::path> library;
    if (Store::IsConfigured())
        for (const LocalMp3& mp3 : Store::GetAppData()->LocalMp3)
            if (mp3.Path) library.emplace_back(*mp3.Path);
    std::error_code error;
    // With the error_code form a folder that cannot be opened gives an empty list, so nothing is
    // removed.
    for (const auto& item : fs::directory_iterator(directory, error)) {
        std::error_code itemError;
        if (!item.is_regular_file(itemError)) continue;
        // Downloads under way are not part of the cache yet.
        if (item.path().extension() == ".part") continue;
        if (std::find(library.begin(), library.end(), item.path()) != library.end()) continue;
        const auto size = item.file_size(itemError);
        const auto used = item.last_write_time(itemError);
        if (itemError) continue;
        entries.push_back({used, size, item.path()});
        total += size;
    }
    const std::uintmax_t limit = PictureCacheLimitBytes();
    if (total <= limit) return 0;
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.Used < b.Used; });
    std::size_t removed = 0;
    for (const Entry& entry : entries) {
        if (total <= limit) break;
        // The picture just fetched is wanted right now, whatever its size.
        if (!keep.empty() && entry.Path == fs::path(keep)) continue;
        std::error_code removeError;
        // The total falls only for a file that was really removed; after a failure the loop goes
        // on to the next oldest one.
        if (fs::remove(entry.Path, removeError)) {
            total -= entry.Size;
            ++removed;
        }
    }
    if (removed > 0)
        LogInfo("Picture cache: removed the " + std::to_string(removed) + " least recently used pictures to stay within " +
                std::to_string(limit / (1024 * 1024)) + " MB");
    return removed;
}

// Asks by the address as given, not by cache file name, because that is the key the downloads are
// entered under.
bool WebRequestHelper::IsDownloading(const std::string& url) { return DownloadDic().count(url) != 0; }

// Counts the first requester too, and also requests made with an empty callback, since those are
// queued as well. 0 means no download is under way.
std::size_t WebRequestHelper::WaitingCallbacks(const std::string& url) {
    auto it = DownloadDic().find(url);
    return it == DownloadDic().end() ? 0 : it->second.size();
}

engine::Task WebRequestHelper::DownloadImageIfNotExist(std::string imgUrl, std::function<void()> callback) {
    // Worked out before imgUrl is moved into the call below. If it is empty, the callback is never
    // run.
    std::string path = ImageCachePath(imgUrl);
    if (path.empty()) {
        LogError("Download error: no cache file name for the picture address " + imgUrl);
        co_return;
    }
    engine::Task download = DownloadImageIfNotExist(std::move(imgUrl), std::move(path), std::move(callback));
    co_await std::move(download);
}

engine::Task WebRequestHelper::DownloadImageIfNotExist(std::string imgUrl, std::string filePath,
                                                       std::function<void()> callback) {
    auto& downloads = DownloadDic();
    auto under = downloads.find(imgUrl);
    // A download under way is looked for first: while it runs, a file already at the path is not
    // taken as the answer, and the request waits for the new one.
    if (under == downloads.end() && FileExists(filePath)) {
        MarkUsed(filePath);
        if (callback) callback();
        co_return;
    }
    if (under != downloads.end()) {
        under->second.push_back(std::move(callback));
        co_return;
    }
    // The entry must exist before the shared task starts, because that task takes its callbacks
    // from it. The address is used as the key here before the next line moves it away.
    downloads[imgUrl].push_back(std::move(callback));
    // Runs on the app-wide runner, not inside this task: others may join the download, so stopping
    // the first requester must not end it. This task therefore finishes before the picture is
    // there; only the callback tells when it is.
    AppTaskRunner::Run(SharedPictureDownload(std::move(imgUrl), std::move(filePath)));
}

engine::Task WebRequestHelper::SharedPictureDownload(std::string imgUrl, std::string filePath) {
    // The entry is removed whatever happens to this task, so a stopped or failed download never
    // leaves later requests waiting on it.
    struct EntryGuard {
        std::string url;
        bool released = false;
        ~EntryGuard() {
            if (!released) DownloadDic().erase(url);
        }
    } guard{imgUrl};
    auto download = DownloadFile(imgUrl, filePath, nullptr);
    const bool saved = co_await std::move(download);
    // The list is taken out and the entry erased before any callback runs. A callback that asks
    // for the same address again then finds the file or starts a new download, and does not join a
    // list that nobody will call.
    auto it = DownloadDic().find(imgUrl);
    std::vector<std::function<void()>> waiting;
    if (it != DownloadDic().end()) {
        waiting = std::move(it->second);
        DownloadDic().erase(it);
    }
    // From here the entry may belong to a new download started by a callback, which the guard must
    // not erase at the end.
    guard.released = true;
    // Trimming comes before the callbacks, so the new file is passed as the one to keep; they are
    // about to read it.
    if (saved) TrimPictureCache(filePath);
    // After a failure the waiting callbacks are dropped without being called, so a requester that
    // needs to know must not wait for its callback alone.
    if (!saved) {
        if (!waiting.empty())
            LogError("Download error: dropped " + std::to_string(waiting.size()) +
                     " waiting callbacks for " + imgUrl + "; the next request tries again");
        co_return;
    }
    for (auto& callback : waiting) {
        if (!callback) continue;
        // One failing callback must not keep the picture from the others.
        try {
            callback();
        } catch (...) {
            LogError("picture callback for " + imgUrl + " failed: " + ExceptionText(std::current_exception()));
        }
    }
}

engine::Task WebRequestHelper::GetTextureFromUrl(std::string imgUrl, engine::Weak<engine::Object> element,
                                                 TextureCallback callback) {
    // Remembers whether an element was given at all. Later an empty handle can mean either that
    // none was given, and the texture is still delivered, or that the element has died, and it is
    // not.
    const bool forElement = static_cast<bool>(element);
    engine::Task download =
        DownloadImageIfNotExist(imgUrl, [imgUrl, element, forElement, callback = std::move(callback)] {
            // The element was closed with its screen while the picture was on its way: nothing to show.
            if (forElement && !element) return;
            auto texture = GetTextureFromCache(imgUrl);
            if (callback) callback(std::move(texture));
        });
    co_await std::move(download);
}

engine::Task WebRequestHelper::GetTextureFromUrl(std::string imgUrl, engine::Weak<engine::Object> element,
                                                 TextureCallback callback, PictureDecode decode) {
    // The main-thread form decodes inside the download's callback; the other form below only
    // starts DeliverDecoded there, and its callback may run some frames later.
    if (decode == PictureDecode::OnMainThread) {
        engine::Task onMain = GetTextureFromUrl(std::move(imgUrl), element, std::move(callback));
        co_await std::move(onMain);
        co_return;
    }
    const bool forElement = static_cast<bool>(element);
    engine::Task download =
        DownloadImageIfNotExist(imgUrl, [imgUrl, element, forElement, callback = std::move(callback)] {
            // Checked before decoding, so no worker is kept busy for an element that is already
            // gone. DeliverDecoded checks again, because the element can also die during the
            // decode.
            if (forElement && !element) return;
            const std::string path = ImageCachePath(imgUrl);
            if (path.empty()) return;
            // The wait runs on the app-wide runner like the download it follows; the element's
            // weak handle decides whether anyone is still there to show the picture.
            AppTaskRunner::Run(DeliverDecoded(imgUrl, path, element, forElement, callback));
        });
    co_await std::move(download);
}

engine::Task WebRequestHelper::DeliverDecoded(std::string imgUrl, std::string path,
                                              engine::Weak<engine::Object> element, bool forElement,
                                              TextureCallback callback) {
    std::shared_ptr<PictureDecodeJob> job = PictureDecodeQueue::Decode(path);
    // A job is already done when the texture is still in use elsewhere; skipping the wait then
    // delivers it without losing a frame.
    if (!job->Done()) {
        auto decoded = engine::Wait::Until([job] { return job->Done(); });
        co_await decoded;
    }
    // Must follow Done, since it reads the job's result. Several tasks can share one job and each
    // calls this; after the first there is no entry left to close.
    PictureDecodeQueue::Finished(*job);
    std::shared_ptr<engine::Texture> texture = job->Texture();
    if (!texture) {
        // As the main-thread form does: a file that does not decode goes, so the next request
        // fetches it again, and the element gets an empty picture.
        LogError("cannot read the cached picture of " + imgUrl + ": " + job->Error() + "; removed it");
        PictureDecodeQueue::Forget(path);
        std::remove(path.c_str());
        texture = engine::Texture::Create(8, 8);
    }
    // Tested only after the bookkeeping above, so the job is closed and an unreadable file removed
    // even when nobody is left to show the picture.
    if (forElement && !element) co_return;
    if (callback) callback(std::move(texture));
}

// Decodes in the calling thread and fetches nothing. Each call decodes the file anew, as the
// textures remembered by PictureDecodeQueue are not consulted. An address without a cache name or
// a file that does not decode yields the 8 by 8 texture instead of null.
std::shared_ptr<engine::Texture> WebRequestHelper::GetTextureFromCache(const std::string& imageUrl) {
    auto texture = engine::Texture::Create(8, 8);
    const std::string path = ImageCachePath(imageUrl);
    if (path.empty()) return texture;
    auto picture = platform::PictureDecoder::DecodeFile(path);
    if (!picture) {
        LogError("cannot read the cached picture of " + imageUrl + ": " + picture.Error() + "; removed it");
        std::remove(path.c_str());
        return texture;
    }
    return std::move(picture).Value();
}

// Goes past the picture cache: no file is read or written, and simultaneous requests for one
// address are not joined. The result is null on failure, so callers must test it.
engine::TaskOf<std::shared_ptr<engine::Texture>> WebRequestHelper::FetchPicture(std::string imageUrl) {
    platform::Http* http = HttpClient();
    ENGINE_ASSERT(http, "WebRequestHelper: no HTTP client; install a service::AppServices with its Http (ScopedAppServices) at start-up");
    auto request = http->GetPicture(imageUrl, HeadersFor(imageUrl, false));
    auto answered = UntilDone(*request);
    co_await answered;
    const platform::HttpResponse& response = request->Response();
    // A succeeded answer can still lack a picture; the log line then shows just the status, such
    // as "HTTP 200".
    if (!response.Succeeded() || !response.Picture) {
        LogError("Failed to load image: " + FailureText(response));
        co_return nullptr;
    }
    co_return response.Picture;
}

engine::Task WebRequestHelper::LoadImage(std::string imageUrl, TextureCallback func) {
    ENGINE_ASSERT(func, "WebRequestHelper::LoadImage: the callback is required; pass one that takes the texture or null");
    auto fetch = FetchPicture(std::move(imageUrl));
    // Unlike the cached forms, this calls back after a failure too, with null.
    func(co_await std::move(fetch));
}

engine::Task WebRequestHelper::PostForm(std::string url, std::vector<platform::FormPart> parts,
                                        std::function<void(const platform::HttpRequest&)> eachFrame,
                                        std::function<void(const platform::HttpResponse&)> done) {
    ENGINE_ASSERT(done, "WebRequestHelper::PostForm: the done callback is required");
    platform::Http* http = HttpClient();
    ENGINE_ASSERT(http, "WebRequestHelper: no HTTP client; install a service::AppServices with its Http (ScopedAppServices) at start-up");
    auto request = http->PostForm(url, HeadersFor(url, false), parts);
    // The request has been made from the parts, so this frame need not hold the form's data for
    // the whole upload.
    parts.clear();
    while (!request->IsDone()) {
        // Gets the running request itself, so the caller can read its progress; the calls stop
        // once the request is done.
        if (eachFrame) eachFrame(*request);
        co_await engine::Wait::NextFrame();
    }
    if (!request->Response().Succeeded()) LogError("Error While Sending: " + FailureText(request->Response()));
    // Called exactly once after the transfer, for success and failure alike; the receiver has to
    // look at the response to tell them apart.
    done(request->Response());
}

}  // namespace service

#pragma once
// The app's way to the network (apart from the signalling socket): JSON requests to the app's
// service with typed or text results, file downloads with progress, and the picture cache under
// "Documents" with de-duplication of downloads under way. Every network operation is a frame task
// that the calling screen starts on its own node, so closing the screen stops the request and its
// callbacks never run:
//
//   node.RunTask(service::WebRequestHelper::Get<service::UserDetail>(
//       service::Endpoints::UserProfile(id), [this](service::UserDetail d) { Show(d); }, nullptr));
//
// Failures are never thrown at the caller: they go to the error callback (where there is one) and
// to the log. Requests to the app's own service carry "Authorization: Bearer <AccessToken>" while
// a user is signed in; no other host ever sees the token, and no log line ever contains it.
//
// Shared picture downloads run on the app-wide runner (AppTaskRunner), so a download that one
// screen started still completes for the other screens waiting on it after that screen closed.
// Main thread only, like everything that touches the helper's map of downloads under way.
//
// g++ 12 mishandles temporaries inside a co_await expression: make a task first, then
// `co_await std::move(task);`, as the operations here do.

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Object.h"
#include "engine/Task.h"
#include "engine/Texture.h"
#include "platform/http/Http.h"
#include "service/JsonCodec.h"
#include "service/Result.h"
#include "service/web/UrlText.h"

namespace service {

// Where GetTextureFromUrl turns the cached file into pixels: at once on the main thread (the
// callback may run before the call returns), or on the picture workers (PictureDecodeQueue), for
// lists that ask for many pictures at once; the callback then runs in a later frame.
enum class PictureDecode { OnMainThread, InBackground };

class WebRequestHelper {
public:
    using TextCallback = std::function<void(const std::string&)>;
    template <class T>
    using ValueCallback = std::function<void(T)>;
    using AnswerCallback = std::function<void(const std::string& answer, const std::string& error)>;
    using ProgressCallback = std::function<void(float)>;
    using TextureCallback = std::function<void(std::shared_ptr<engine::Texture>)>;

    // The client every operation uses: the installed AppServices' Http (null when none is).
    static platform::Http* GetHttp();

    // 1. GET and parse the answer into T. A failed transfer or error status calls errorCallback
    //    with the error text; a parse failure, or an exception thrown by successCallback, calls
    //    errorCallback with its message.
    template <class T>
    static engine::Task Get(std::string url, ValueCallback<T> successCallback, TextCallback errorCallback);
    // 2. POST `json` (empty: no body). Status 200 calls `callback` with the body; any other
    //    completed answer calls `error` with the body; a failed transfer logs and calls `error`
    //    with the body (possibly empty).
    static engine::Task Post(std::string url, std::string json, TextCallback callback, TextCallback error);
    // 3. POST `json`; on success parses the answer into T and calls `callback`; failures are
    //    only logged.
    template <class T>
    static engine::Task Post(std::string url, std::string json, ValueCallback<T> callback);
    // 4. As 3 with PUT. With T = std::string the answer may be a JSON string, another JSON value
    //    that reads as text, or empty (the toggles of likes, favourites, subscriptions, my list).
    template <class T>
    static engine::Task Put(std::string url, std::string json, ValueCallback<T> callback);
    // 5. GET; calls back (body, "") on success, ("", error + "\n" + body) on failure.
    static engine::Task GetRequest(std::string url, AnswerCallback callback);
    // 6. GET into `savePath` (via "<savePath>.part", directories made), progress once per frame;
    //    failures are logged. Awaited, DownloadFile tells whether the file was saved; Download is
    //    the same for a caller that wants a callback: `callback` (required) gets savePath on success.
    static engine::TaskOf<bool> DownloadFile(std::string url, std::string savePath, ProgressCallback progressCallback);
    static engine::Task Download(std::string url, std::string savePath, TextCallback callback,
                                 ProgressCallback progressCallback);
    // 7. Calls back once the picture's cache file exists: at once when cached, else after the one
    //    download of that address under way (started here if there is none). A failed download
    //    drops the waiting callbacks (logged) so that the next request tries again. Callbacks may
    //    run after the asking screen closed: capture only weak handles in them.
    static engine::Task DownloadImageIfNotExist(std::string imgUrl, std::function<void()> callback);
    static engine::Task DownloadImageIfNotExist(std::string imgUrl, std::string filePath,
                                                std::function<void()> callback);
    // 8. The cached picture as a texture, downloading it first when needed. When `element` was
    //    given and has been destroyed by the time the picture is there, the callback is skipped.
    static engine::Task GetTextureFromUrl(std::string imgUrl, engine::Weak<engine::Object> element,
                                          TextureCallback callback);
    static engine::Task GetTextureFromUrl(std::string imgUrl, engine::Weak<engine::Object> element,
                                          TextureCallback callback, PictureDecode decode);
    // 9. Reads the picture's cache file into a texture now. A file that does not decode is
    //    removed (so the next request fetches it again) and an 8 x 8 transparent texture returned.
    static std::shared_ptr<engine::Texture> GetTextureFromCache(const std::string& imageUrl);
    // 10. Fetches a picture straight into a texture, without the cache: the texture, or null after
    //     logging the failure. A task awaits it for the texture:
    //       auto fetch = WebRequestHelper::FetchPicture(url);
    //       std::shared_ptr<engine::Texture> picture = co_await std::move(fetch);
    //     LoadImage is the same for a caller that wants a callback; `func` (required) gets the result.
    static engine::TaskOf<std::shared_ptr<engine::Texture>> FetchPicture(std::string imageUrl);
    static engine::Task LoadImage(std::string imageUrl, TextureCallback func);
    // A multipart form POST (uploads); `eachFrame` sees the request every frame until it is done,
    // `done` (required) gets the outcome.
    static engine::Task PostForm(std::string url, std::vector<platform::FormPart> parts,
                                 std::function<void(const platform::HttpRequest&)> eachFrame,
                                 std::function<void(const platform::HttpResponse&)> done);

    // The picture cache: the file name is the address with every "/" removed ("" when nothing
    // usable is left, such as for "." or ".."), under the data directory's "Documents". An address
    // of the app's own service on loopback (the in-process one) leaves its port out, since that
    // port is new on every start; any other host keeps its port in the name.
    static std::string ImageCacheFileName(std::string_view url);
    static std::string ImageCachePath(std::string_view url);
    // Removes the least recently used (fetched or asked for) cached pictures until the cache is
    // within the picture_cache_mb setting, never `keep`; returns how many went. Runs after each
    // picture download.
    static std::size_t TrimPictureCache(const std::string& keep = {});
    // Whether a picture download of `url` is under way, and how many callbacks wait for it.
    static bool IsDownloading(const std::string& url);
    static std::size_t WaitingCallbacks(const std::string& url);

    // Whether `url` belongs to the app's own service (the API or the pairing listener).
    static bool IsOwnService(std::string_view url);
    // The headers a request to `url` carries: "Content-Type: application/json" when `json`, and
    // the bearer token for the app's own service while a user is signed in.
    static std::vector<platform::HttpHeader> HeadersFor(std::string_view url, bool json);
    // Log lines of this helper go through these, which remove the signed-in user's token.
    static void LogError(std::string_view line);
    static void LogInfo(std::string_view line);

    // Reads an answer body as T (see Put for the text rules).
    template <class T>
    static Result<T> ReadAnswer(const std::string& body);

private:
    // Waits until the request is done (checked once per frame).
    static engine::Wait UntilDone(const platform::HttpRequest& request) {
        return engine::Wait::Until([&request] { return request.IsDone(); });
    }
    static std::unique_ptr<platform::HttpRequest> Start(platform::HttpMethod method, const std::string& url,
                                                        std::string body, bool json);
    static engine::Task SendTyped(platform::HttpMethod method, std::string url, std::string json,
                                  std::function<void(const std::string&)> onBody);
    // The body handler of a typed Post or Put: reads the answer as T for `callback`, or logs why not.
    template <class T>
    static std::function<void(const std::string&)> ParsedBody(ValueCallback<T> callback);
    static engine::Task SharedPictureDownload(std::string imgUrl, std::string filePath);
    // Waits on the app-wide runner for the picture workers, then hands the texture on.
    static engine::Task DeliverDecoded(std::string imgUrl, std::string path, engine::Weak<engine::Object> element,
                                       bool forElement, TextureCallback callback);
    static std::string FailureText(const platform::HttpResponse& response);
    static std::string ExceptionText(std::exception_ptr error);
};

template <>
Result<std::string> WebRequestHelper::ReadAnswer<std::string>(const std::string& body);

// Any type the JSON codec knows, including records of other folders that bring their own
// RecordTraits.
template <class T>
Result<T> WebRequestHelper::ReadAnswer(const std::string& body) {
    return json::ParseInto<T>(body);
}

template <class T>
engine::Task WebRequestHelper::Get(std::string url, ValueCallback<T> successCallback, TextCallback errorCallback) {
    auto request = Start(platform::HttpMethod::Get, url, {}, false);
    auto answered = UntilDone(*request);
    co_await answered;
    const platform::HttpResponse& response = request->Response();
    if (!response.Succeeded()) {
        const std::string error = FailureText(response);
        if (errorCallback) errorCallback(error);
        LogError("error:" + UrlText::WithoutAccessToken(url) + ":" + error);
        co_return;
    }
    std::string failure;
    auto value = ReadAnswer<T>(response.Body);
    if (value) {
        std::exception_ptr thrown;
        try {
            if (successCallback) successCallback(std::move(value).Value());
        } catch (...) {
            thrown = std::current_exception();
        }
        if (!thrown) co_return;
        failure = ExceptionText(thrown);
    } else {
        failure = value.Error();
    }
    if (errorCallback) errorCallback(failure);
    LogError("error:" + UrlText::WithoutAccessToken(url) + ":" + failure + ":" + UrlText::WithoutAccessTokenMembers(response.Body));
}

template <class T>
std::function<void(const std::string&)> WebRequestHelper::ParsedBody(ValueCallback<T> callback) {
    return [callback = std::move(callback)](const std::string& body) {
        if (!callback) return;
        auto value = ReadAnswer<T>(body);
        if (!value) {
            LogError("Error While Parsing: " + value.Error());
            return;
        }
        callback(std::move(value).Value());
    };
}

template <class T>
engine::Task WebRequestHelper::Post(std::string url, std::string json, ValueCallback<T> callback) {
    // The task is made before it is awaited: g++ 12 mishandles temporaries inside a co_await.
    engine::Task send =
        SendTyped(platform::HttpMethod::Post, std::move(url), std::move(json), ParsedBody<T>(std::move(callback)));
    co_await std::move(send);
}

template <class T>
engine::Task WebRequestHelper::Put(std::string url, std::string json, ValueCallback<T> callback) {
    engine::Task send =
        SendTyped(platform::HttpMethod::Put, std::move(url), std::move(json), ParsedBody<T>(std::move(callback)));
    co_await std::move(send);
}

}  // namespace service

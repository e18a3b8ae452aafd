/*
 * Runs three flows that start on the page and report back through toasts and progress texts. A
 * link goes from Download to the parser, whose answer reaches OnParsed and starts ImportFiles,
 * which fetches the cover and then the video. A video to add is left to the PhoneVideoAdder, which
 * answers through the hooks set in Start. An upload goes from the gallery picker through
 * OnUploadPicked to UploadTask. The page's nodes are held by weak handles, so each use tests the
 * handle first.
 */
#include "library/DownloadManager.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "engine/Bind.h"
#include "engine/Button.h"
#include "engine/Canvas.h"
#include "engine/Image.h"
#include "engine/InputField.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "library/LibraryTexts.h"
#include "library/PhoneVideoAdder.h"
#include "library/SelectVideoController.h"
#include "platform/Clipboard.h"
#include "platform/http/Http.h"
#include "service/AppServices.h"
#include "service/Settings.h"
#include "service/Store.h"
#include "service/UrlEncoding.h"
#include "service/Uuid.h"
#include "service/web/WebRequestHelper.h"
#include "shell/ClickSound.h"
#include "shell/MySceneManager.h"
#include "shell/ScreenNames.h"
#include "shell/Screens.h"
#include "shell/Toast.h"
#include "ui/Containers.h"

namespace library {
namespace {

// Returns a path without "/" whole, and gives "" for one that ends in "/".
std::string LastSegment(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool DownloadManager::TryGetUrl(const std::string& input, std::string& url) {
    // Static, so the pattern is compiled once, on the first call. A link needs something after a
    // "/" that follows the host, so a bare host does not match; a "/" or full stop after the
    // link's last word is left out of the match.
    static const std::regex pattern(R"(\bhttps?:\/\/[^\s]+\/[^\s]+\b)");
    std::smatch match;
    if (std::regex_search(input, match, pattern)) {
        url = match.str(0);
        return true;
    }
    url.clear();
    return false;
}

std::string DownloadManager::ProgressText(const std::string& format, float progress) {
    char number[32];
    // The multiplication is done in float before widening, so seven digits print 12.3 for 0.123
    // and not the digits of float rounding.
    std::snprintf(number, sizeof number, "%.7g", static_cast<double>(progress * 100.0f));
    std::string text = format;
    // Replaces just the first "{0}"; a format without one comes back unchanged.
    if (const std::size_t at = text.find("{0}"); at != std::string::npos) text.replace(at, 3, number);
    return text;
}

bool DownloadManager::IsSafeFileStem(const std::string& id) {
    // An empty id would give files named just ".png" and ".mp4". The limit of 128 counts the id
    // alone, before the extension is added.
    if (id.empty() || id.size() > 128) return false;
    for (const char c : id)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
    return true;
}

// Needs the handles to be set already, since it reads the adder, the field and the button.
// Clipboard text goes into the field even when it holds no link; only a link found in it starts an
// import without a click.
void DownloadManager::Start() {
    if (PhoneVideoAdder* adder = Adder.Get()) {
        adder->hooks.CoverStarted = engine::Bind(this, &DownloadManager::OnCoverStarted);
        adder->hooks.CoverReady = engine::Bind(this, &DownloadManager::OnCoverReady);
        adder->hooks.Added = engine::Bind(this, &DownloadManager::OnAdded);
        adder->hooks.Failed = engine::Bind(this, &DownloadManager::OnAddFailed);
    }
    service::AppServices* services = service::AppServices::Current();
    const std::string text = services && services->Clipboard ? services->Clipboard->GetText() : std::string();
    if (!text.empty()) {
        if (engine::InputField* field = inputField.Get()) field->SetText(text);
        std::string url;
        if (TryGetUrl(text, url)) {
            // Hidden because the import is already starting, so a click can't start the same one
            // again.
            if (engine::Node* button = DownloadBtn.Get()) button->SetActive(false);
            Download(url);
        }
    }
    // The click is wired here and not where the button is built; a second listener there would
    // start each import twice.
    if (engine::Node* button = DownloadBtn.Get())
        if (auto* click = button->GetComponent<engine::Button>())
            click->OnClick.AddListener(engine::Bind(this, &DownloadManager::DownloadInput));
}

void DownloadManager::DownloadInput() {
    const engine::InputField* field = inputField.Get();
    Download(field ? field->GetText() : std::string());
}

void DownloadManager::Download(const std::string& url) {
    // The link is percent-encoded because its own "?" and "&" would otherwise be read as parts of
    // the parser's query.
    const std::string request = service::Store::AppSettings().LinkParserUrl() + "/api?url=" + service::PercentEncode(url) +
                                "&minimal=false";
    RunTask(service::WebRequestHelper::Get<service::DouYinVideo>(request, engine::Bind(this, &DownloadManager::OnParsed),
                                                                 engine::Bind(this, &DownloadManager::OnNotParsed)));
}

// The request's callback can't wait for the transfers itself, so the import runs as a further task
// of the page.
void DownloadManager::OnParsed(service::DouYinVideo video) { RunTask(ImportFiles(std::move(video))); }

// The technical reason goes to the log; the user sees the same general text as for an unusable
// answer.
void DownloadManager::OnNotParsed(const std::string& error) {
    engine::Log::Error("Link import: the parser did not answer: " + error);
    shell::Toast::Message(LibraryTexts::LinkNotParsed);
}

// The answer is taken by value, so it lives in the coroutine's frame and is still there after each
// co_await.
engine::Task DownloadManager::ImportFiles(service::DouYinVideo video) {
    // Each optional level is tested before the next is read, and the list must not be empty,
    // because its front is taken below.
    const bool hasCover = video.cover_data && video.cover_data->cover && video.cover_data->cover->url_list &&
                          !video.cover_data->cover->url_list->empty();
    if (!hasCover) {
        engine::Log::Error("Link import: the parser's answer names no cover");
        shell::Toast::Message(LibraryTexts::LinkNotParsed);
        co_return;
    }
    // The id names the local files: an answer must not be able to point them elsewhere.
    const std::string id = video.aweme_id.value_or("");
    if (!IsSafeFileStem(id)) {
        engine::Log::Error("Link import: the parser's video id is not a plain name: \"" + id + "\"");
        shell::Toast::Message(LibraryTexts::LinkNotParsed);
        co_return;
    }
    const std::string folder = service::Store::Data().PathOf("File");
    const std::string coverUrl = video.cover_data->cover->url_list->front();
    auto cover = service::WebRequestHelper::DownloadFile(coverUrl, folder + "/" + id + ".png", nullptr);
    // The cover comes first and must succeed: when it fails, the video is not requested at all.
    if (!co_await std::move(cover)) {
        shell::Toast::Message(LibraryTexts::DownloadFailed);
        co_return;
    }
    // A missing video part and a missing address both become "", so one test below covers them.
    const std::string videoUrl = video.video_data ? video.video_data->nwm_video_url_HQ.value_or("") : std::string();
    if (videoUrl.empty()) {
        engine::Log::Error("Link import: the parser's answer names no video");
        shell::Toast::Message(LibraryTexts::LinkNotParsed);
        co_return;
    }
    auto clip = service::WebRequestHelper::DownloadFile(videoUrl, folder + "/" + id + ".mp4",
                                                        engine::Bind(this, &DownloadManager::SetDownloadProgress));
    if (!co_await std::move(clip)) {
        shell::Toast::Message(LibraryTexts::DownloadFailed);
        co_return;
    }
    // The transfer's last report may come before its end: the saved file is all of it.
    SetDownloadProgress(1.0f);
    engine::Log::Info("Link import: saved " + folder + "/" + id + ".mp4");
    shell::Toast::Message(LibraryTexts::DownloadSaved);
}

void DownloadManager::SetDownloadProgress(float progress) {
    if (engine::Text* text = downloadProgress.Get()) text->SetContent(ProgressText(LibraryTexts::DownloadProgress, progress));
}

void DownloadManager::PickVideo() {
    shell::ClickSound::Play();
    if (PhoneVideoAdder* adder = Adder.Get()) adder->PickVideo();
}

void DownloadManager::OnCoverStarted() {
    if (engine::Node* loading = LoadingPanel.Get()) loading->SetActive(true);
}

// Leaves the loading panel up, since the add flow is still running; OnAdded or OnAddFailed takes
// it down. A cover without width or height is ignored, which also keeps the divisions below from
// dividing by zero.
void DownloadManager::OnCoverReady(const std::shared_ptr<engine::Texture>& cover, const std::string&) {
    engine::Image* image = PickedCoverImage.Get();
    if (!image || !cover || cover->Width() <= 0 || cover->Height() <= 0) return;
    // Fitted to the cover's aspect within the box.
    const float scale = std::min(CoverBoxWidth / float(cover->Width()), CoverBoxHeight / float(cover->Height()));
    // A cover of 1080 x 1920 has scales 0.222 and 0.135; the smaller one gives 146.25 x 260 units.
    // Covers smaller than the box are enlarged the same way.
    ui::Fixed(image->GetNode(), float(cover->Width()) * scale, float(cover->Height()) * scale);
    image->SetColor(engine::Color::White());
    image->SetTexture(cover);
    image->GetNode().SetActive(true);
}

void DownloadManager::OnAdded(const service::Video&) {
    if (engine::Node* loading = LoadingPanel.Get()) loading->SetActive(false);
    shell::Toast::Message(LibraryTexts::Added);
    // Nothing after this call uses the page's own members. The video picker, if it is loaded, is
    // then bound again so that its list shows the new video.
    Close();
    if (engine::Canvas* canvas = shell::MySceneManager::CanvasOf(std::string(shell::ScreenNames::SelectVideo)))
        if (auto* picker = canvas->GetNode().GetComponent<SelectVideoController>()) picker->BindVideos();
}

void DownloadManager::OnAddFailed(const std::string& message) {
    if (engine::Node* loading = LoadingPanel.Get()) loading->SetActive(false);
    shell::Toast::Message(message);
}

void DownloadManager::UploadVideo() {
    shell::ClickSound::Play();
    service::AppServices* services = service::AppServices::Current();
    if (!services || !services->PickFromGallery) {
        engine::Log::Warning("UploadVideo: this app has no gallery picker");
        return;
    }
    services->PickFromGallery("Select a video", "video/*", engine::Bind(this, &DownloadManager::OnUploadPicked));
}

void DownloadManager::OnUploadPicked(std::optional<std::string> path) {
    // No path or an empty one ends the flow quietly, without a toast.
    if (!path || path->empty()) return;
    Upload(*path);
}

void DownloadManager::Upload(const std::string& path) { RunTask(UploadTask(path)); }

// The path is a copy held in the coroutine's frame, so the task doesn't depend on the caller's
// string.
engine::Task DownloadManager::UploadTask(std::string path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        engine::Log::Error("Upload: cannot read " + path);
        shell::Toast::Message(LibraryTexts::UploadFailed);
        co_return;
    }
    // The whole video is read into memory before sending, as the form part takes its content as a
    // string.
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<platform::FormPart> parts;
    // Only the file's name is sent, not the local folder it came from.
    parts.push_back({"file", std::move(bytes), LastSegment(path), "application/octet-stream"});
    // Each call makes a new id, so uploading the same file again sends a different one.
    parts.push_back({"id", service::NewUuid(), {}, {}});
    bool succeeded = false;
    std::string answer;
    // Copies the weak handle instead of capturing the page, and tests it on each report.
    auto eachFrame = [progressText = UploadProgress](const platform::HttpRequest& request) {
        const float upload = request.UploadProgress();
        // The mean of both directions: a finished upload whose answer has not begun gives 0.5. It
        // is only logged; the page shows the upload's share alone.
        const float overall = (request.UploadProgress() + request.DownloadProgress()) / 2;
        engine::Log::Info(std::to_string(overall) + "," + std::to_string(upload) + "," + std::to_string(upload));
        if (engine::Text* text = progressText.Get()) text->SetContent(ProgressText(LibraryTexts::UploadProgress, upload));
    };
    // The answer's callback writes to succeeded and answer by reference. Both live in this
    // coroutine's frame, so the request has to be awaited here before they are read.
    auto send = service::WebRequestHelper::PostForm(service::Store::AppSettings().UploadUrl(), std::move(parts), eachFrame,
                                                    [&](const platform::HttpResponse& response) {
                                                        succeeded = response.Succeeded();
                                                        answer = response.Body;
                                                    });
    co_await std::move(send);
    // Logged before the result is tested, so the body of a failed answer is kept too.
    engine::Log::Info("Upload answer: " + answer);
    if (!succeeded) {
        shell::Toast::Message(LibraryTexts::UploadFailed);
        co_return;
    }
    // Sets 100% explicitly, as the last report during the transfer may have been lower.
    if (engine::Text* text = UploadProgress.Get()) text->SetContent(ProgressText(LibraryTexts::UploadProgress, 1.0f));
    shell::Toast::Message(LibraryTexts::Uploaded);
}

void DownloadManager::Close() { shell::Screens::Close(shell::ScreenNames::DownloadPage); }

}  // namespace library

#pragma once
// The link-import page "DownloadPage": takes the share text that another app left on the clipboard
// when the page opens, finds its link, asks the short-video link parser for the video's files and
// downloads the cover and the video into the data folder's "File" with the progress shown; it also
// adds a phone video to my list (the video picker's flow) and uploads a phone video to the
// service's upload endpoint.
//
// Downloads and uploads run as tasks of the page and stop when it closes. A download reaches its
// final name only when it is complete (the HTTP client writes "<name>.part" and renames it), so a
// failed, cut or abandoned download leaves no file under that name; the user is told of failures.

#include <memory>
#include <optional>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Task.h"
#include "engine/Texture.h"
#include "engine/Weak.h"
#include "service/DouYinVideo.h"
#include "service/Video.h"

namespace engine {
class Image;
class InputField;
class Node;
class Text;
}  // namespace engine
namespace platform {
class HttpRequest;
struct HttpResponse;
}  // namespace platform

namespace library {

class PhoneVideoAdder;

class DownloadManager : public engine::Behaviour {
public:
    // The most a picked cover takes of the page, in units.
    static constexpr float CoverBoxWidth = 240;
    static constexpr float CoverBoxHeight = 260;

    engine::Weak<engine::InputField> inputField;
    engine::Weak<engine::Text> downloadProgress;
    engine::Weak<engine::Node> DownloadBtn;
    engine::Weak<engine::Image> PickedCoverImage;
    engine::Weak<engine::Text> UploadProgress;
    engine::Weak<engine::Node> LoadingPanel;
    engine::Weak<PhoneVideoAdder> Adder;

    // The first link in `input`: a word boundary, http or https, "://", non-space characters, a
    // "/", non-space characters, a word boundary (greedy: to the last word boundary before the next
    // white space). `url` gets it, or "" when there is none.
    static bool TryGetUrl(const std::string& input, std::string& url);
    // "正在下载中，{0}%" (or another text with {0}) for a fraction 0..1: the percentage as a
    // single-precision number with up to seven significant digits (0.5 gives 50, 0.123 gives 12.3).
    static std::string ProgressText(const std::string& format, float progress);
    // Whether a parser's video id is safe as a file name: letters, digits, "_" and "-" only, so an
    // answer can never name a file outside "File".
    static bool IsSafeFileStem(const std::string& id);

    // Asks the parser about `url` and downloads the video's cover and video.
    void Download(const std::string& url);
    // The download button: the whole text of the input field.
    void DownloadInput();
    void PickVideo();
    void UploadVideo();
    void Upload(const std::string& path);
    void Close();

    void Start() override;
    std::string TypeName() const override { return "DownloadManager"; }

private:
    void OnParsed(service::DouYinVideo video);
    void OnNotParsed(const std::string& error);
    engine::Task ImportFiles(service::DouYinVideo video);
    void SetDownloadProgress(float progress);
    void OnUploadPicked(std::optional<std::string> path);
    engine::Task UploadTask(std::string path);
    void OnCoverStarted();
    void OnCoverReady(const std::shared_ptr<engine::Texture>& cover, const std::string& coverPath);
    void OnAdded(const service::Video& video);
    void OnAddFailed(const std::string& message);
};

}  // namespace library

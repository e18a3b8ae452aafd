#pragma once
// The "练习" tab ("SelectVideo"): the videos the user practises with, as a two-column grid of
// covers that keeps the columns' heights even. Page Mine shows the signed-in user's my list (the
// catalogue's videos added on the detail page and videos added from the phone), page Index the
// app-wide online list. A tap on a cover opens practice with that video, a long press its menu
// with Remove; the add button takes a video from the gallery (after a one-time hint), and two more
// buttons lead to the music picker and the link-import page.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Texture.h"
#include "engine/Weak.h"
#include "service/Video.h"

namespace engine {
class Node;
}

namespace library {

class PhoneVideoAdder;
class VideoItemController;

class SelectVideoController : public engine::Behaviour {
public:
    // An item's width when its column has not been laid out yet.
    static constexpr float DefaultItemWidth = 182;

    // The screen's elements, set where the screen is built.
    engine::Weak<engine::Node> ImageTemplate;
    engine::Weak<engine::Node> LoadingPanel;
    engine::Weak<engine::Node> EmptyImage;
    engine::Weak<engine::Node> AddVideoTip;
    engine::Weak<engine::Node> ContainerLeft;
    engine::Weak<engine::Node> ContainerRight;
    engine::Weak<engine::Node> IndexBtn;
    engine::Weak<engine::Node> MineBtn;
    engine::Weak<engine::Node> FolderSelectorPanel;
    engine::Weak<engine::Node> FolderSelectorContainer;
    engine::Weak<engine::Node> AddFolderBtn;
    engine::Weak<PhoneVideoAdder> Adder;

    // Rebuilds the grid (the navigation calls it when the tab is shown again with the refresh flag
    // set) and shows which page is selected.
    void BindPage();
    // Rebuilds the grid from Store::GetVideos().
    void BindVideos();
    // Binds one item: its size from the cover's aspect, its actions, the cover and the length.
    void BindTexture(const service::Video& video, float width, engine::Node& item, std::shared_ptr<engine::Texture> texture);
    // The add button: the one-time hint first, else the gallery.
    void CheckIfNeedShowAddVideoTip();
    void ConfirmAddVideoTip();
    void PickVideo();
    void GoToDownloadPage();
    void MusicMode();
    void PlayClickSound();
    void ShowIndexPage();
    void ShowMinePage();
    void CloseFolderSelector();

    const std::optional<service::Video>& CurrentMovingVideo() const { return _currentMovingVideo; }

    void Start() override;
    void Update() override;
    void OnDestroy() override;
    std::string TypeName() const override { return "SelectVideoController"; }

private:
    engine::Node* NewItem(engine::Node& column);
    engine::Node& ColumnFor(float& width);
    void LayOutColumns();
    void StartPractice(const service::Video& video);
    void RemoveVideo(const service::Video& video);
    void OnRemoved(service::Video video, engine::Weak<engine::Node> item, const std::string& answer);
    void MoveVideo(const service::Video& video);
    void OnRemoteCover(service::Video video, engine::Weak<engine::Node> item, std::shared_ptr<engine::Texture> texture);
    void OnLocalCover(service::Video video, engine::Weak<engine::Node> item, std::shared_ptr<engine::Texture> texture);
    void ShowPageButtons();
    // What the grid was built from: page, user and the list's ids and covers.
    std::string ListSignature() const;
    // The add flow's steps as this screen shows them.
    void OnCoverStarted();
    bool IsAlreadyListed(const std::string& videoPath, const std::string& coverPath) const;
    void OnAddEnded();
    void OnAdded(const service::Video& video);
    void OnAddFailed(const std::string& message);
    void OnCoverReady(const std::shared_ptr<engine::Texture>& cover, const std::string& coverPath);

    std::optional<service::Video> _currentMovingVideo;
    // Covers of local files already read, by path, kept across rebuilds so a rebuild decodes
    // nothing it decoded before.
    std::map<std::string, std::shared_ptr<engine::Texture>> _localCovers;
    std::shared_ptr<engine::Texture> _lastMadeCover;
    std::string _lastMadeCoverPath;
    std::string _builtSignature;
};

}  // namespace library

/*
 * Fills the two-column cover grid from Store::GetVideos() and carries out what its items and
 * buttons ask for. Start connects the adder's hooks and builds the first grid; after that Update
 * compares ListSignature with the value BindVideos recorded and rebuilds when they differ. Items
 * are placed in list order, each in the column that is shorter at that moment. Covers not yet in
 * memory arrive later through OnRemoteCover and OnLocalCover, which hold their item weakly because
 * a rebuild may have destroyed it meanwhile. _localCovers carries decoded pictures from one build
 * to the next, and the add flow puts its fresh cover there before it rebuilds.
 */
#include "library/SelectVideoController.h"

#include <filesystem>
#include <vector>

#include "engine/Bind.h"
#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/LayoutElement.h"
#include "engine/LayoutPass.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "engine/Wait.h"
#include "library/LibraryNames.h"
#include "library/LibraryTexts.h"
#include "library/PhoneVideoAdder.h"
#include "library/VideoItemController.h"
#include "platform/bridges/ScreenRotation.h"
#include "service/Json.h"
#include "service/RequestBodies.h"
#include "service/Store.h"
#include "service/web/PictureDecodeQueue.h"
#include "service/web/ServiceEndpoints.h"
#include "service/web/WebRequestHelper.h"
#include "shell/ClickSound.h"
#include "shell/ScreenNames.h"
#include "shell/Screens.h"
#include "shell/Toast.h"
#include "ui/Containers.h"
#include "ui/Controls.h"
#include "ui/Theme.h"

namespace library {
namespace {

namespace Item = VideoItemNames;

// A text shorter than the prefix, even an empty one, simply compares unequal, so no length check
// is needed.
bool StartsWith(const std::string& text, std::string_view prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

bool IsFile(const std::string& path) {
    std::error_code ec;
    // The error_code overload turns a failed lookup into false instead of an exception.
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// Waits on the picture workers for a local cover file, then hands the texture (or null) on.
engine::Task DecodeLocalCover(std::string path, std::function<void(std::shared_ptr<engine::Texture>)> done) {
    // Path and callback are taken by value, so the coroutine keeps its own copies while it is
    // suspended; references could dangle after the first co_await.
    auto job = service::PictureDecodeQueue::Decode(path);
    co_await engine::Wait::Until([job] { return job->Done(); });
    service::PictureDecodeQueue::Finished(*job);
    if (!job->Texture()) engine::Log::Warning("Video cover " + path + " does not decode: " + job->Error());
    // Runs after a failed decode as well, with null, so the receiver has to test the texture.
    done(job->Texture());
}

}  // namespace

void SelectVideoController::Start() {
    if (engine::Node* add = AddFolderBtn.Get())
        if (auto* button = add->GetComponent<engine::Button>()) button->OnClick.AddListener([] {});
    if (PhoneVideoAdder* adder = Adder.Get()) {
        adder->hooks.CoverStarted = engine::Bind(this, &SelectVideoController::OnCoverStarted);
        adder->hooks.CoverReady = engine::Bind(this, &SelectVideoController::OnCoverReady);
        adder->hooks.IsAlreadyListed = engine::Bind(this, &SelectVideoController::IsAlreadyListed);
        // A duplicate ends without a toast: OnAddEnded takes over the rewritten cover, rebuilds
        // the grid and hides the loading panel.
        adder->hooks.Duplicate = engine::Bind(this, &SelectVideoController::OnAddEnded);
        adder->hooks.Added = engine::Bind(this, &SelectVideoController::OnAdded);
        adder->hooks.Failed = engine::Bind(this, &SelectVideoController::OnAddFailed);
    }
    BindPage();
}

void SelectVideoController::Update() {
    // Signing in or out, or my list changed by another screen without the refresh flag, shows
    // the new list as soon as it is noticed.
    if (ListSignature() != _builtSignature) BindVideos();
}

// StartPractice leaves these two values in the Store for the screens that follow; they are cleared
// here so that they do not outlive this screen.
void SelectVideoController::OnDestroy() {
    service::Store::RedirectFrom = service::RedirectFrom::Unknown;
    service::Store::SelecetedVideo.reset();
}

void SelectVideoController::BindPage() {
    ShowPageButtons();
    BindVideos();
}

// Joins what the grid depends on into one string. On page Mine, user u1 with video v1 and cover
// a.png gives M, u1, a newline, v1, a tab, a.png. Order counts, so swapping two videos changes it.
// Titles, sizes and lengths are left out, so a change to those alone does not make Update rebuild.
std::string SelectVideoController::ListSignature() const {
    std::string signature = service::Store::SelectedPage == service::Pages::Index ? "I" : "M";
    const auto user = service::Store::GetUser();
    // A dash stands in for a missing user or id, so signing in changes the signature even when the
    // list stays the same.
    signature += user && user->Id ? *user->Id : std::string("-");
    for (const service::Video& video : service::Store::GetVideos()) {
        signature += '\n';
        signature += video.Id.value_or("");
        signature += '\t';
        signature += video.ImageUrl.value_or("");
    }
    return signature;
}

void SelectVideoController::BindVideos() {
    service::Store::IsNeedRefershSelectVideoPage = false;
    // Recorded before any early return, so an empty list or a lost template does not make Update
    // rebuild on every call.
    _builtSignature = ListSignature();
    for (engine::Weak<engine::Node>* column : {&ContainerRight, &ContainerLeft}) {
        engine::Node* node = column->Get();
        if (!node) continue;
        std::vector<engine::Node*> children;
        // The child pointers are copied out first, because destroying a child may change the very
        // list being walked.
        for (const auto& child : node->Children()) children.push_back(child.get());
        // Destroyed at once and not later, so that ColumnFor below measures columns that no longer
        // hold the old items.
        for (engine::Node* child : children) child->DestroyImmediate();
    }
    const std::vector<service::Video> videos = service::Store::GetVideos();
    if (engine::Node* empty = EmptyImage.Get()) empty->SetActive(videos.empty());
    // Local covers no longer listed are let go.
    std::map<std::string, std::shared_ptr<engine::Texture>> kept;
    for (const service::Video& video : videos)
        if (video.ImageUrl)
            if (auto found = _localCovers.find(*video.ImageUrl); found != _localCovers.end()) kept.insert(*found);
    // Done before the return for an empty list, so emptying the list releases its textures too.
    _localCovers = std::move(kept);
    if (videos.empty()) return;

    for (const service::Video& video : videos) {
        float width = 0;
        // ColumnFor also fills in width, which the cases below need to turn a cover's aspect into
        // a height.
        engine::Node& column = ColumnFor(width);
        const std::string cover = video.ImageUrl.value_or("");
        // The cases run from cheap to costly: the prefix test (which https passes too), then the
        // covers in memory, and the disk is asked last.
        if (StartsWith(cover, "http")) {
            engine::Node* item = NewItem(column);
            if (!item) return;
            auto* controller = item->GetComponent<VideoItemController>();
            // The null callbacks leave the item without actions for now; BindTexture calls Init
            // again with the real ones once the cover is there.
            controller->Init(video, nullptr, nullptr, nullptr, nullptr);
            RunTask(service::WebRequestHelper::GetTextureFromUrl(
                cover, engine::Weak<engine::Object>(item),
                engine::Bind(this, &SelectVideoController::OnRemoteCover, video, engine::Weak<engine::Node>(item)),
                service::PictureDecode::InBackground));
        } else if (auto found = _localCovers.find(cover); found != _localCovers.end()) {
            engine::Node* item = NewItem(column);
            if (!item) return;
            // A cover in memory is bound within this pass, so its true height already counts when
            // the next video picks a column.
            BindTexture(video, width, *item, found->second);
        } else if (IsFile(cover)) {
            // Read on the picture workers, so a long list of phone videos does not hold a frame
            // up; until then the item is as tall as the cover's recorded size says.
            engine::Node* item = NewItem(column);
            if (!item) return;
            auto* controller = item->GetComponent<VideoItemController>();
            controller->Init(video, nullptr, nullptr, nullptr, nullptr);
            // A recorded 1080 by 1920 in a column 180 wide gives 180 * 1920 / 1080 = 320.
            // Reserving that height now keeps the column balance close to the final one. A size of
            // 0 keeps the template's height and is never divided by.
            if (video.Width > 0 && video.Height > 0 && controller->Image)
                ui::Fixed(controller->Image->GetNode(), -1, width * float(video.Height) / float(video.Width));
            RunTask(DecodeLocalCover(cover, engine::Bind(this, &SelectVideoController::OnLocalCover, video,
                                                         engine::Weak<engine::Node>(item))));
        } else {
            // With no web address, no picture in memory and no file on disk, the video gets no
            // item; the loop goes on with the next one.
            continue;
        }
        // Done after each item and not once at the end, because the next ColumnFor reads the
        // columns' heights and widths.
        LayOutColumns();
    }
}

// Copies the template into the column. The template itself is kept inactive, so the copy has to be
// switched on. Null means the template is gone, and BindVideos then stops building.
engine::Node* SelectVideoController::NewItem(engine::Node& column) {
    engine::Node* original = ImageTemplate.Get();
    if (!original) return nullptr;
    engine::Node& item = engine::Instantiate(*original, column);
    item.SetActive(true);
    return &item;
}

// Returns the column with the smaller preferred height, the left one on a tie. With 300 on the
// left and 240 on the right the item goes right; in an empty grid the first goes left. The width
// comes back through the parameter, and DefaultItemWidth replaces a column width of 0. Both
// containers must be set before this is called.
engine::Node& SelectVideoController::ColumnFor(float& width) {
    engine::Node* left = ContainerLeft.Get();
    engine::Node* right = ContainerRight.Get();
    ENGINE_ASSERT(left && right, "SelectVideoController: the screen's builder sets ContainerLeft and ContainerRight");
    const float leftHeight = engine::LayoutPass::PreferredSize(*left).y;
    const float rightHeight = engine::LayoutPass::PreferredSize(*right).y;
    engine::Node& chosen = leftHeight > rightHeight ? *right : *left;
    width = chosen.Width() > 0 ? chosen.Width() : DefaultItemWidth;
    return chosen;
}

void SelectVideoController::LayOutColumns() {
    if (engine::Node* right = ContainerRight.Get()) engine::LayoutPass::RebuildSubtree(*right);
    if (engine::Node* left = ContainerLeft.Get()) engine::LayoutPass::RebuildSubtree(*left);
}

void SelectVideoController::OnRemoteCover(service::Video video, engine::Weak<engine::Node> item,
                                          std::shared_ptr<engine::Texture> texture) {
    engine::Node* node = item.Get();
    // A rebuild during the download leaves the weak reference empty, and the picture is then
    // dropped.
    if (!node || !texture) return;
    const float width = node->Width() > 0 ? node->Width() : DefaultItemWidth;
    // The item stays in the column it was given, even if the real height now makes that column the
    // longer one.
    BindTexture(video, width, *node, std::move(texture));
    LayOutColumns();
}

void SelectVideoController::OnLocalCover(service::Video video, engine::Weak<engine::Node> item,
                                         std::shared_ptr<engine::Texture> texture) {
    if (!texture) return;
    // Stored before the item is checked: when a rebuild destroyed the item during the decode, the
    // picture still serves a later build.
    if (video.ImageUrl) _localCovers[*video.ImageUrl] = texture;
    engine::Node* node = item.Get();
    if (!node) return;
    const float width = node->Width() > 0 ? node->Width() : DefaultItemWidth;
    BindTexture(video, width, *node, std::move(texture));
    LayOutColumns();
}

// Finishes an item once its picture is known: height first, then the actions, then the cover. The
// item has to be a copy of ImageTemplate, since its VideoItemController is needed for all three. A
// 1280 by 720 cover at width 182 gets the height 182 * 720 / 1280 = 102.375. A null or zero-width
// texture leaves the height as it was.
void SelectVideoController::BindTexture(const service::Video& video, float width, engine::Node& item,
                                        std::shared_ptr<engine::Texture> texture) {
    auto* controller = item.GetComponent<VideoItemController>();
    ENGINE_ASSERT(controller, "SelectVideoController::BindTexture: the item is a copy of ImageTemplate, which carries a VideoItemController");
    if (texture && texture->Width() > 0 && controller->Image)
        ui::Fixed(controller->Image->GetNode(), -1, width * float(texture->Height()) / float(texture->Width()));
    controller->Init(video, engine::Bind(this, &SelectVideoController::StartPractice),
                     engine::Bind(this, &SelectVideoController::RemoveVideo), nullptr,
                     engine::Bind(this, &SelectVideoController::MoveVideo));
    // The texture is moved away in the last step, after its size has been read above.
    controller->ShowCover(std::move(texture));
}

void SelectVideoController::StartPractice(const service::Video& video) {
    shell::ClickSound::Play();
    // The choice is stored before the sign-in test, so it is in place whichever of the two screens
    // opens next.
    service::Store::SelecetedVideo = std::make_shared<service::Video>(video);
    service::Store::RedirectFrom = service::RedirectFrom::ClassDetail;
    const auto user = service::Store::GetUser();
    if (!user || !user->Id || user->Id->empty()) {
        // The sign-in screen comes back here; RedirectFrom tells it practice is pending.
        shell::Screens::Open(shell::ScreenNames::Login);
        return;
    }
    // Free rotation is allowed just on the direct way to practice; the detour through sign-in
    // returns before this.
    platform::ScreenRotation::AllowFreeRotation();
    shell::Screens::Open(shell::ScreenNames::DelayCamera);
}

void SelectVideoController::RemoveVideo(const service::Video& video) {
    const auto user = service::Store::GetUser();
    if (!user || !user->Id) return;
    // Find the item showing this video, to take it away once the service confirms.
    engine::Weak<engine::Node> shown;
    // Both columns are searched, because an item's column depends on the heights at build time.
    // Should two items show the same id, the last one found is kept.
    for (engine::Weak<engine::Node>* column : {&ContainerLeft, &ContainerRight})
        if (engine::Node* node = column->Get())
            for (const auto& child : node->Children())
                if (auto* item = child->GetComponent<VideoItemController>(); item && service::SameId(item->GetVideo().Id, video.Id))
                    shown = child.get();
    service::VideoActionRequest request;
    request.UserId = user->Id;
    request.VideoId = video.Id;
    // Neither the grid nor the stored list changes until the service answers; OnRemoved does both.
    // The video is bound in as a copy and the item as a weak reference, so a rebuild in between
    // does no harm.
    RunTask(service::WebRequestHelper::Put<std::string>(
        service::Endpoints::RemoveFromMyList(), service::ToJsonInPickerOrder(request),
        engine::Bind(this, &SelectVideoController::OnRemoved, video, shown)));
}

void SelectVideoController::OnRemoved(service::Video video, engine::Weak<engine::Node> item, const std::string&) {
    if (engine::Node* node = item.Get()) node->DestroyImmediate();
    shell::Toast::Message(LibraryTexts::Removed);
    const auto current = service::Store::GetUser();
    if (current) {
        // The change is made on a copy that then replaces the stored user, so others holding the
        // current one do not see it altered under them.
        auto user = std::make_shared<service::User>(*current);
        // Takes out every entry with this id, not just the first.
        std::erase_if(user->MyWorkoutList, [&](const service::Video& v) { return service::SameId(v.Id, video.Id); });
        (void)service::Store::UpdateUser(user);
    }
    // Rebuilding the whole grid also evens out the columns, which the removal may have left
    // unequal.
    BindPage();
}

void SelectVideoController::MoveVideo(const service::Video& video) {
    // Kept as a copy, since the caller's reference need not outlive this call. Closing the
    // selector does not clear it.
    _currentMovingVideo = video;
    if (engine::Node* panel = FolderSelectorPanel.Get()) panel->SetActive(true);
    // Folders are not kept in this version: the selector stays empty.
}

void SelectVideoController::CloseFolderSelector() {
    if (engine::Node* panel = FolderSelectorPanel.Get()) panel->SetActive(false);
}

void SelectVideoController::CheckIfNeedShowAddVideoTip() {
    PlayClickSound();
    // Here NeedShowSplashPage decides whether the hint comes before the gallery; it stays set
    // until the user confirms the hint.
    if (service::Store::GetAppData()->NeedShowSplashPage) {
        if (engine::Node* tip = AddVideoTip.Get()) tip->SetActive(true);
        return;
    }
    PickVideo();
}

void SelectVideoController::ConfirmAddVideoTip() {
    if (engine::Node* tip = AddVideoTip.Get()) tip->SetActive(false);
    auto appData = std::make_shared<service::AppData>(*service::Store::GetAppData());
    appData->NeedShowSplashPage = false;
    (void)service::Store::UpdateAppData(appData);
    // Confirming goes straight on to the gallery, so the user does not have to tap the add button
    // again.
    PickVideo();
}

void SelectVideoController::PickVideo() {
    if (PhoneVideoAdder* adder = Adder.Get()) adder->PickVideo();
}

void SelectVideoController::GoToDownloadPage() {
    PlayClickSound();
    shell::Screens::Open(shell::ScreenNames::DownloadPage);
}

void SelectVideoController::MusicMode() {
    PlayClickSound();
    shell::Screens::Open(shell::ScreenNames::SelectAudio);
}

void SelectVideoController::PlayClickSound() { shell::ClickSound::Play(); }

void SelectVideoController::ShowIndexPage() {
    // A tap on the page already shown changes nothing and spares a rebuild with its cover
    // requests.
    if (service::Store::SelectedPage == service::Pages::Index) return;
    // Set before BindPage, because the button colours and the list signature both read it from the
    // Store.
    service::Store::SelectedPage = service::Pages::Index;
    BindPage();
}

void SelectVideoController::ShowMinePage() {
    if (service::Store::SelectedPage == service::Pages::Mine) return;
    service::Store::SelectedPage = service::Pages::Mine;
    BindPage();
}

void SelectVideoController::ShowPageButtons() {
    const bool index = service::Store::SelectedPage == service::Pages::Index;
    // Exactly one of the two is lit: any page other than Index counts as Mine, just as in
    // ListSignature.
    for (auto [node, on] : {std::pair{IndexBtn.Get(), index}, std::pair{MineBtn.Get(), !index}}) {
        if (!node) continue;
        if (auto* image = node->GetComponent<engine::Image>()) image->SetColor(on ? ui::Light::Selected : ui::Light::Divider);
        if (engine::Node* caption = node->Find(ui::CaptionName))
            if (auto* text = caption->GetComponent<engine::Text>()) text->SetColor(on ? engine::Color::White() : ui::Light::PrimaryText);
    }
}

void SelectVideoController::OnCoverStarted() {
    if (engine::Node* loading = LoadingPanel.Get()) loading->SetActive(true);
}

// The adder reports the cover before it tests for a duplicate or sends anything, so both fields
// are set when the outcome arrives. OnAdded and OnAddEnded then file the texture, while
// OnAddFailed drops it.
void SelectVideoController::OnCoverReady(const std::shared_ptr<engine::Texture>& cover, const std::string& coverPath) {
    _lastMadeCover = cover;
    _lastMadeCoverPath = coverPath;
}

// Both the file and its cover have to match, so the same file with another cover path counts as
// new. An entry without a cover never matches, since an empty optional equals no string.
bool SelectVideoController::IsAlreadyListed(const std::string& videoPath, const std::string& coverPath) const {
    const auto user = service::Store::GetUser();
    if (!user) return false;
    for (const service::Video& video : user->MyWorkoutList)
        if (video.Url == videoPath && video.ImageUrl == coverPath) return true;
    return false;
}

void SelectVideoController::OnAddEnded() {
    // The cover file was written again: the texture just made is its picture now.
    if (_lastMadeCover && !_lastMadeCoverPath.empty()) {
        service::PictureDecodeQueue::Forget(_lastMadeCoverPath);
        // Assignment replaces the older picture under this path, where an insert would have kept
        // it.
        _localCovers[_lastMadeCoverPath] = _lastMadeCover;
    }
    _lastMadeCover.reset();
    // Called directly, because a duplicate leaves the list as it was and Update would see no
    // difference in the signature.
    BindVideos();
    if (engine::Node* loading = LoadingPanel.Get()) loading->SetActive(false);
}

void SelectVideoController::OnAdded(const service::Video& video) {
    // The cover is on screen at once: the texture just made is the file's picture.
    if (_lastMadeCover && video.ImageUrl) {
        service::PictureDecodeQueue::Forget(*video.ImageUrl);
        // Filed before BindPage, so that on page Mine the rebuild finds the cover in memory and
        // neither decodes it nor shows an interim height.
        _localCovers[*video.ImageUrl] = _lastMadeCover;
    }
    _lastMadeCover.reset();
    BindPage();
    shell::Toast::Message(LibraryTexts::Added);
    if (engine::Node* loading = LoadingPanel.Get()) loading->SetActive(false);
}

// The grid is not rebuilt here, because a failed add brings no new entry to show.
void SelectVideoController::OnAddFailed(const std::string& message) {
    _lastMadeCover.reset();
    if (engine::Node* loading = LoadingPanel.Get()) loading->SetActive(false);
    shell::Toast::Message(message);
}

}  // namespace library

#pragma once
// The detail page "ClassDetails" of one workout video, opened over a list with the video in
// Store::SelecetedVideo: the cover, the texts and the length, the creator with a subscribe
// button, like and favourite with their counts, the my-list marker, a comment box whose posting
// shows the video's comments, and the start of practice on "DelayCamera" with this video.
//
// The toggles need a signed-in user (else "请先登录" and the sign-in screen) and change the
// user's local lists only once the service confirmed them. The user-dependent parts are shown
// again whenever a screen opened from here (sign-in, the creator page) closes.

#include <memory>
#include <string>

#include "classdetail/CommentList.h"
#include "engine/Behaviour.h"
#include "engine/Event.h"
#include "engine/Math.h"
#include "engine/Weak.h"
#include "service/Comment.h"
#include "service/User.h"
#include "service/Video.h"
#include "ui/Theme.h"

namespace engine {
class Image;
class InputField;
class Node;
class Scene;
class Text;
}  // namespace engine

namespace classdetail {

class ClassDetailController : public engine::Behaviour {
public:
    // Set where the layout makes them.
    engine::Weak<engine::Node> Image;
    // The cover's area, whose height follows the display's shape.
    engine::Weak<engine::Node> Cover;
    engine::Weak<engine::Text> Name;
    engine::Weak<engine::Text> Description;
    engine::Weak<engine::Text> Details;
    engine::Weak<engine::Text> VideoLenthText;
    engine::Weak<engine::Node> InMyListImage;
    engine::Weak<engine::Node> InMyList;
    engine::Weak<engine::Node> NotInMyList;
    engine::Weak<engine::Node> UserInfo;
    engine::Weak<engine::Node> Like;
    engine::Weak<engine::Node> Collect;
    engine::Weak<engine::InputField> Message;
    engine::Weak<engine::Node> SubmitMessage;
    engine::Weak<engine::Node> CommentsContainer;
    engine::Weak<engine::Node> CommentTemplate;
    engine::Weak<engine::Text> CommentsCountText;
    // The icon colours: liked, favourite, neither.
    engine::Color Liked = ui::Light::Accent;
    engine::Color Collected = ui::Light::Favourite;
    engine::Color Normal = ui::Light::SecondaryText;

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    // The cover's height on a page `width` x `height` units: 16:9 across the page, but never more
    // than two fifths of a turned display's height, so that the title stays in view beside it.
    static float CoverHeight(float width, float height);

    // For the layout's buttons.
    void StartWorkout();
    void BackToIndex();
    void AddToList();

    // The video shown (null when the page was opened without one).
    const std::shared_ptr<service::Video>& ShownVideo() const { return video; }
    // Shows the subscribe label, the icon colours and the my-list marker for the user signed in now.
    void ShowUserState();

    std::string TypeName() const override { return "ClassDetailController"; }

private:
    // What a confirmed toggle did, for the local lists.
    enum class Relation { Like, Favorite };

    void ShowVideo();
    void OpenCreator();
    void ToggleSubscription();
    void ToggleLike();
    void ToggleFavorite();
    void ToggleRelation(Relation relation);
    void RelationConfirmed(Relation relation, bool on, std::shared_ptr<service::User> user, const std::string&);
    void SubscriptionConfirmed(bool on, std::shared_ptr<service::User> user, const std::string&);
    void ListConfirmed(bool on, std::shared_ptr<service::User> user, const std::string&);
    void PostComment();
    void CommentPosted(const std::string&);
    void CommentRefused(const std::string&);
    void LoadComments();
    void CommentsArrived(std::vector<service::Comment> comments);
    void ShowRelation(Relation relation, const std::shared_ptr<service::User>& user);
    void ScreenClosed(engine::Scene& scene);
    // The signed-in user, or null after the toast and the sign-in screen.
    std::shared_ptr<service::User> RequireUser();
    // Whether `user` is still the one signed in (a confirmation for someone else changes nothing).
    static bool StillSignedIn(const std::shared_ptr<service::User>& user);

    std::shared_ptr<service::Video> video;
    CommentList _comments;
    bool _posting = false;
    engine::ListenerId _unloadListener = 0;
    float _coverFor = -1;
};

}  // namespace classdetail

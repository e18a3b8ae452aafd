#pragma once
// Fills one video card of the home and category lists and answers its taps: the cover opens the
// class detail page, the creator the creator's page, and the like and favourite icons toggle them
// on the service (signed out: "请先登录" and the sign-in screen). A confirmed toggle updates the
// user's record, the icon's colour and the count on the card and in the cached list; as a
// component of the screen's canvas its requests end with the screen.

#include <memory>
#include <set>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Task.h"
#include "service/User.h"
#include "service/Video.h"

namespace engine {
class Node;
}

namespace catalogue {

class VideoCardBinder : public engine::Behaviour {
public:
    enum class Relation { Like, Favorite };

    // The icons' colours at binding (the layout's): liked, favourite, neither.
    engine::Color Liked = engine::Color::Rgb(255, 59, 48);
    engine::Color Collected = engine::Color::Rgb(255, 235, 4);
    engine::Color Normal = engine::Color::White();

    // The colours a confirmed toggle leaves, whatever the layout's were.
    static constexpr engine::Color LikedRed{1, 0, 0, 1};
    static constexpr engine::Color FavoriteYellow{1, 235.0f / 255, 4.0f / 255, 1};
    static constexpr engine::Color Off{1, 1, 1, 1};
    static constexpr const char* LoginFirst = "请先登录";

    // Binds `card` to `video` as seen by `user` (null: signed out). Every button of the card
    // drops its earlier tap handlers first.
    void Bind(engine::Node& card, std::shared_ptr<service::Video> video, const service::User* user);

    // The taps, also bound to the short-video strip's items.
    void OpenVideo(std::shared_ptr<service::Video> video);
    void OpenCreator(std::shared_ptr<service::Video> video);
    void ToggleLike(std::shared_ptr<service::Video> video, engine::Weak<engine::Node> card);
    void ToggleFavorite(std::shared_ptr<service::Video> video, engine::Weak<engine::Node> card);

    // Whether a toggle of this relation for this video is waiting for the service.
    bool IsPending(Relation relation, const std::string& videoId) const;
    static bool Contains(const std::vector<service::Video>& list, const service::Video& video);

    std::string TypeName() const override { return "VideoCardBinder"; }

private:
    void Toggle(Relation relation, std::shared_ptr<service::Video> video, engine::Weak<engine::Node> card);
    engine::Task Send(Relation relation, std::shared_ptr<service::Video> video, engine::Weak<engine::Node> card,
                      std::string userId, bool wasOn);
    void Confirmed(Relation relation, service::Video& video, engine::Node* card, const std::string& userId, bool wasOn);
    static std::string PendingKey(Relation relation, const std::string& videoId);

    std::set<std::string> _pending;
};

}  // namespace catalogue

#pragma once
// The world the message screens are tested in: the shared screen fixture with the community
// screens, where other people write, answer and read through their own requests and tokens.

#include <string>
#include <vector>

#include "community/CommunityScenes.h"
#include "community/MessageNames.h"
#include "platform/http/HttpTestSupport.h"
#include "service/Json.h"
#include "service/Message.h"
#include "service/Reply.h"
#include "service/RequestBodies.h"
#include "service/Video.h"
#include "support/ScreenServiceTest.h"

namespace community::testing {

class MessageTest : public test::support::ScreenServiceTest {
protected:
    MessageTest() { _toastsAsAsked = true; }
    void RegisterScenes(engine::TestApp& app) override { community::RegisterScenes(app.Scenes()); }

    // A request of `as` to the service, outside the app: the answer's body, or a test failure.
    std::string Call(const service::User& as, platform::HttpMethod method, const std::string& path,
                     const std::string& body = {}, int* status = nullptr) {
        return Send(method, path, &as, body, status);
    }
    // `from` writes to `to`: a new Custom thread; its id.
    std::string Write(const service::User& from, const service::User& to, const std::string& text) {
        const service::DirectMessageRequest body{from.Id, to.Id, text};
        return service::FromJson<std::string>(Call(from, platform::HttpMethod::Post, "/api/workout/users/messages",
                                                   service::ToJson(body)))
            .Value();
    }
    void Answer(const service::User& as, const std::string& threadId, const std::string& text) {
        const service::ContentRequest body{as.Id, text};
        Call(as, platform::HttpMethod::Post, "/api/workout/messages/" + threadId + "/reply", service::ToJson(body));
    }
    std::vector<service::Message> Inbox(const service::User& of) {
        auto list = service::FromJson<std::vector<service::Message>>(
            Call(of, platform::HttpMethod::Get, "/api/workout/users/" + *of.Id + "/messages"));
        EXPECT_TRUE(list.Ok());
        return list.Ok() ? list.Value() : std::vector<service::Message>{};
    }
    std::vector<service::Reply> Replies(const service::User& as, const std::string& threadId) {
        auto list = service::FromJson<std::vector<service::Reply>>(
            Call(as, platform::HttpMethod::Get, "/api/workout/messages/" + threadId));
        EXPECT_TRUE(list.Ok());
        return list.Ok() ? list.Value() : std::vector<service::Reply>{};
    }
    // The thread `threadId` as `of`'s inbox lists it now.
    service::Message Thread(const service::User& of, const std::string& threadId) {
        for (service::Message& message : Inbox(of))
            if (message.Id == threadId) return message;
        ADD_FAILURE() << "no thread " << threadId;
        return {};
    }
};

}  // namespace community::testing

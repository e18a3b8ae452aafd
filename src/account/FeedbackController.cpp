/*
 * Takes a feedback from the input field to the service and turns the answer into a toast. A submit
 * passes a row of checks, each ending in a quiet return, a toast or a log line, before the one
 * request is posted. Its callbacks Sent and Failed both lower the `_sending` flag that the submit
 * raised, and Sent also closes the form. Failed gets its words from FailureText.
 */
#include "account/FeedbackController.h"

#include <algorithm>
#include <memory>

#include "account/FeedbackTexts.h"
#include "engine/Bind.h"
#include "engine/Log.h"
#include "service/Json.h"
#include "service/JsonDocument.h"
#include "service/RequestBodies.h"
#include "service/Store.h"
#include "service/web/ServiceEndpoints.h"
#include "service/web/WebRequestHelper.h"
#include "shell/ScreenNames.h"
#include "shell/Screens.h"
#include "shell/Toast.h"

namespace account {
namespace {

// True for an empty string too, since all_of over an empty range holds. Only these four ASCII
// characters count as blank.
bool IsBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

}  // namespace

std::string FeedbackController::FailureText(const std::string& body) {
    auto document = service::JsonDocument::Parse(body);
    if (document) {
        const service::JsonValue root = document.Value().Root();
        service::JsonValue error;
        // `{"error":"busy"}` gives busy, while `{"error":""}` or a number under that key falls
        // through to the general line.
        if (root.IsObject() && root.FindMember("error", error) && error.IsString() && !error.AsString().empty())
            return std::string(error.AsString());
        if (root.IsString() && !root.AsString().empty()) return std::string(root.AsString());
    }
    return FeedbackTexts::Failed;
}

void FeedbackController::SubmitFeedbackPanel() {
    engine::InputField* input = FeedbackInput.Get();
    if (!input) return;
    // A tap while the last one is on its way would send the same text twice.
    if (_sending) return;
    const std::string text = input->GetText();
    if (IsBlank(text)) {
        shell::Toast::Message(FeedbackTexts::Empty);
        return;
    }
    std::shared_ptr<service::User> user = service::Store::GetUser();
    // A user record without an id counts as signed out, because the id is dereferenced for the
    // request below.
    if (!user || !user->Id) {
        shell::Toast::Message(FeedbackTexts::SignInFirst);
        return;
    }
    if (!service::WebRequestHelper::GetHttp()) {
        engine::Log::Warning("Feedback: no HTTP client is installed; nothing was sent");
        return;
    }
    // Raised only after the last early return, since nothing but the two callbacks lowers it
    // again, and before the task starts.
    _sending = true;
    service::ContentRequest request{user->Id, text};
    RunTask(service::WebRequestHelper::Post(service::Endpoints::Feedback(), service::ToJson(request),
                                            engine::Bind(this, &FeedbackController::Sent),
                                            engine::Bind(this, &FeedbackController::Failed)));
}

void FeedbackController::Sent(const std::string&) {
    _sending = false;
    shell::Toast::Message(FeedbackTexts::Sent);
    shell::Screens::Close(shell::ScreenNames::Feedback);
}

void FeedbackController::Failed(const std::string& body) {
    _sending = false;
    // The text stays in the field for another try.
    shell::Toast::Message(FailureText(body));
}

void FeedbackController::Back() {
    shell::Screens::Close(shell::ScreenNames::Feedback);
}

}  // namespace account

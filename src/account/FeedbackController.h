#pragma once
// The feedback form "Feedback": sends the typed text to the service as the signed-in user's
// feedback. An empty text is refused with a toast; on success a toast thanks the user and the
// form closes; on failure the service's answer (or, without one, a general line) is shown and
// the form stays open with its text, to be sent again.
//
// The request runs on the form's own node: closing the form drops the answer.

#include <string>

#include "engine/Behaviour.h"
#include "engine/InputField.h"
#include "engine/Object.h"

namespace account {

class FeedbackController : public engine::Behaviour {
public:
    // Set by the layout.
    engine::Weak<engine::InputField> FeedbackInput;

    void SubmitFeedbackPanel();
    void Back();

    // Whether a feedback is on its way (further taps on the send button wait for it).
    bool IsSending() const { return _sending; }
    // The words a failed answer gives the user: the service's "error" text when the body is the
    // service's error record (or a JSON text), else a general line; other bodies (a proxy's page,
    // nothing at all) are not the service's words and are not shown.
    static std::string FailureText(const std::string& body);

    std::string TypeName() const override { return "FeedbackController"; }

private:
    void Sent(const std::string& answer);
    void Failed(const std::string& body);
    bool _sending = false;
};

}  // namespace account

// The sign-in page that stands in for the outside sign-in provider, the code exchange and the
// account deletion.
//
// The flow: the app opens GET /signin/authorize?redirect_uri=<loopback URL>&state=<text> in a
// browser; the page posts name, passphrase, avatar, redirect_uri and state back to POST
// /signin/authorize, which answers "303 See Other" to redirect_uri?code=<code>&state=<state>;
// the app then calls GET /Workout/api/users/wx-login?code=<code> once, within the code's lifetime,
// and receives its User record with a new access token.

#include <algorithm>
#include <cassert>
#include <filesystem>
#include <vector>

#include <glib.h>

#include "engine/Log.h"
#include "server/SignInEndpoints.h"
#include "server/FormCodec.h"
#include "service/Json.h"

namespace server {
namespace {

// Only a loopback address may receive a code: the browser hands it to an app on the same machine.
bool IsLoopbackRedirect(std::string_view uri) {
    // A missing parameter reaches this check as an empty string from both handlers, so it is
    // refused here like an overlong one.
    if (uri.empty() || uri.size() > 2000) return false;
    // The address goes into a Location header: a line break there would end the header early (or
    // add one of the sender's choosing), and no address needs any other control character.
    for (const char c : uri)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    // g_uri_parse needs a terminated C string, which a string_view does not promise, hence the
    // copy.
    const std::string text(uri);
    GError* error = nullptr;
    // Only an absolute URI parses. A relative one such as "/cb" gives null and sets the error,
    // which has to be freed before returning.
    GUri* parsed = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, &error);
    if (!parsed) {
        g_clear_error(&error);
        return false;
    }
    // The getters return pointers owned by the parsed URI, so the parts are copied before the
    // unref below. A part that is absent comes back as null, and a std::string must not be built
    // from null.
    const std::string scheme = g_uri_get_scheme(parsed) ? g_uri_get_scheme(parsed) : "";
    const std::string host = g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
    const bool hasUser = g_uri_get_userinfo(parsed) != nullptr;
    const bool hasFragment = g_uri_get_fragment(parsed) != nullptr;
    g_uri_unref(parsed);
    if (scheme != "http" && scheme != "https") return false;
    // The POST handler appends the code to the end of this text. After a "#" it would become part
    // of the fragment instead of the query, so an address with a fragment is refused.
    if (hasUser || hasFragment) return false;
    return host == "127.0.0.1" || host == "::1" || host == "[::1]" || host == "localhost";
}

// The avatars the sign-in page offers, as file names in the media directory.
std::vector<std::string> AvatarChoices(Database& db) {
    std::vector<std::string> names;
    // The order matters beyond looks: the form preselects the first entry.
    auto query = db.Query("SELECT image FROM signin_avatars ORDER BY position");
    while (query->Step()) {
        std::string_view image = query->ColumnText(0);
        // The names go out without the prefix and AvatarPath puts it back, so the two must change
        // together.
        if (image.starts_with(Catalogue::MediaPrefix)) image.remove_prefix(Catalogue::MediaPrefix.size());
        names.emplace_back(image);
    }
    return names;
}

std::string AvatarPath(std::string_view name) { return std::string(Catalogue::MediaPrefix) + std::string(name); }

// The body is inserted as it is, so callers must escape any outside text in it with
// FormCodec::Html first.
ApiResponse Page(std::string body, int status) {
    std::string html =
        "<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<title>登录 Stepback</title><style>"
        "body{font-family:sans-serif;max-width:28rem;margin:2rem auto;padding:0 1rem;color:#222}"
        "label{display:block;margin:.8rem 0 .3rem}input[type=text],input[type=password]{width:100%;"
        "padding:.5rem;font-size:1rem;box-sizing:border-box}.avatars{display:flex;flex-wrap:wrap;gap:.5rem}"
        ".avatars img{width:56px;height:56px;border-radius:50%}button{margin-top:1.2rem;padding:.6rem 2rem;"
        "font-size:1rem}.error{color:#b00020}</style></head><body>" +
        body + "</body></html>";
    ApiResponse response = ApiResponse::Html(std::move(html), status);
    response.Headers.emplace_back("Cache-Control", "no-store");
    // Inline styles are allowed because the page carries its own style block; images must come
    // from this server. The default-src rule does not cover form targets. Adding a form-action
    // rule could stop the redirect to the app, since some browsers apply it to redirects after a
    // post too.
    response.Headers.emplace_back("Content-Security-Policy", "default-src 'self'; style-src 'unsafe-inline'");
    response.Headers.emplace_back("X-Frame-Options", "DENY");
    return response;
}

// Shows the form, for the first visit and again after a refused attempt. The redirect address and
// state travel in hidden fields, so the server keeps nothing between GET and POST. The name is
// filled in again after an error, the pass phrase never.
ApiResponse SignInForm(const EndpointContext& context, std::string_view redirectUri, std::string_view state,
                       std::string_view name, std::string_view error, int status) {
    std::string body = "<h1>登录 Stepback</h1><p>Sign in to Stepback</p>";
    if (!error.empty()) body += "<p class=\"error\">" + FormCodec::Html(error) + "</p>";
    body += "<form method=\"post\" action=\"/signin/authorize\">"
            "<input type=\"hidden\" name=\"redirect_uri\" value=\"" + FormCodec::Html(redirectUri) + "\">"
            "<input type=\"hidden\" name=\"state\" value=\"" + FormCodec::Html(state) + "\">"
            "<label for=\"name\">昵称 (name)</label>"
            "<input type=\"text\" id=\"name\" name=\"name\" maxlength=\"24\" required value=\"" +
            FormCodec::Html(name) + "\">"
            "<label for=\"passphrase\">密码 (pass phrase; the first sign-in with a name sets it, at least 8 "
            "characters)</label>"
            "<input type=\"password\" id=\"passphrase\" name=\"passphrase\" minlength=\"4\" required>";
    // With no avatars in the table the whole group is left out; the post then has no avatar field,
    // which the handler accepts.
    const auto avatars = AvatarChoices(context.Db);
    if (!avatars.empty()) {
        body += "<label>头像 (avatar)</label><div class=\"avatars\">";
        for (size_t i = 0; i < avatars.size(); ++i) {
            // This hides the name parameter inside the loop: here it is the avatar's file name,
            // already escaped.
            const std::string name = FormCodec::Html(avatars[i]);
            body += "<label><input type=\"radio\" name=\"avatar\" value=\"" + name + "\"" +
                    (i == 0 ? " checked" : "") + "><img alt=\"" + name + "\" src=\"" +
                    FormCodec::Html(AvatarPath(avatars[i])) + "\"></label>";
        }
        body += "</div>";
    }
    body += "<button type=\"submit\">登录</button></form>";
    return Page(std::move(body), status);
}

}  // namespace

void SignInEndpoints::Register(Router& router, EndpointContext& context) {
    assert(context.SignIns && "SignInEndpoints::Register: give the context the service's SignInThrottle");
    // The handlers keep this pointer, so the context must outlive the router's use of them.
    EndpointContext* c = &context;

    router.Add("GET", "/signin/authorize", [c](ApiRequest& request) {
        const std::string redirect(request.QueryValue("redirect_uri").value_or(""));
        if (!IsLoopbackRedirect(redirect))
            return Page("<h1>无法登录</h1><p class=\"error\">redirect_uri must be a loopback http(s) address "
                        "(127.0.0.1, ::1 or localhost).</p>",
                        400);
        return SignInForm(*c, redirect, request.QueryValue("state").value_or(""), "", "", 200);
    });

    router.Add("POST", "/signin/authorize", [c](ApiRequest& request) {
        auto form = FormCodec::Decode(request.Body);
        if (!form) return ApiResponse::BadRequest("body: not a form (application/x-www-form-urlencoded)");
        // An absent field reads as empty, the same as one sent blank.
        auto field = [&](std::string_view key) -> std::string {
            auto it = form->find(key);
            return it == form->end() ? std::string() : it->second;
        };
        const std::string redirect = field("redirect_uri");
        const std::string state = field("state");
        // Checked again because the hidden field comes back from the client, and a post can arrive
        // without the GET before it.
        if (!IsLoopbackRedirect(redirect))
            return Page("<h1>无法登录</h1><p class=\"error\">redirect_uri must be a loopback http(s) address.</p>", 400);
        const std::string avatar = field("avatar");
        std::string avatarPath;
        if (!avatar.empty()) {
            // Only a name the form offers is accepted, so the posted text cannot name some other
            // path. This stands before Admit, so a bad choice leaves the throttle untouched.
            const auto choices = AvatarChoices(c->Db);
            if (std::find(choices.begin(), choices.end(), avatar) == choices.end())
                return SignInForm(*c, redirect, state, field("name"), "请选择一个头像 (choose one of the avatars)", 400);
            avatarPath = AvatarPath(avatar);
        }
        // Attempts on a name that keeps getting wrong pass phrases, or from an address that does,
        // wait before the pass phrase is even looked at, so that guessing costs time whatever the
        // guesser's connections and whichever names are guessed at.
        const auto cleanName = Accounts::CleanName(field("name"));
        // A name that CleanName refuses gives an empty key; the address is still passed along with
        // it.
        const std::string throttleKey = cleanName ? Accounts::NameKey(*cleanName) : std::string();
        // An attempt let through here is reported back once, as Failed, NotChecked or Succeeded. A
        // new return added between this and those calls must report as well.
        if (const auto hold = c->SignIns->Admit(throttleKey, request.RemoteAddress, c->NowMs()); hold.WaitMs > 0) {
            // Rounds up, so a short wait is never announced as zero: 1 ms gives 1 s, 1000 ms gives
            // 1 s and 1001 ms gives 2 s.
            const int64_t seconds = (hold.WaitMs + 999) / 1000;
            const std::string reason = hold.ByAddress ? "from this address" : "for this name";
            ApiResponse refused = SignInForm(
                *c, redirect, state, field("name"),
                "尝试次数过多，请 " + std::to_string(seconds) + " 秒后再试 (too many wrong pass phrases " + reason +
                "; try again in " + std::to_string(seconds) + " s)",
                429);
            refused.Headers.emplace_back("Retry-After", std::to_string(seconds));
            return refused;
        }
        auto code = c->AccountsNow().IssueCode(field("name"), field("passphrase"), avatarPath, c->NowMs());
        if (!code.Ok()) {
            // Status 403 alone counts as a failed attempt. Changing the status IssueCode gives for
            // a wrong pass phrase would therefore switch off the back-off.
            if (code.Failure().Status == 403) c->SignIns->Failed(throttleKey, request.RemoteAddress, c->NowMs());
            else c->SignIns->NotChecked(throttleKey, request.RemoteAddress);
            return SignInForm(*c, redirect, state, field("name"), code.Failure().Message, code.Failure().Status);
        }
        c->SignIns->Succeeded(throttleKey, request.RemoteAddress);
        std::string location = redirect + (redirect.find('?') == std::string::npos ? "?" : "&") +
                               "code=" + FormCodec::Escape(code.Value()) + "&state=" + FormCodec::Escape(state);
        // A 303 makes the browser follow with a GET, so the form with the pass phrase is not
        // posted on to the app.
        ApiResponse response = Page("<p>正在返回应用… (returning to the app)</p>", 303);
        response.Headers.emplace_back("Location", std::move(location));
        return response;
    });

    // Registered without the SignedIn argument that the deletion route passes, since the caller
    // has no token until this answers.
    router.Add("GET", "/Workout/api/users/wx-login", [c](ApiRequest& request) {
        const auto code = request.QueryValue("code");
        if (!code || code->empty()) return ApiResponse::BadRequest("code: missing");
        Catalogue catalogue = c->CatalogueFor(request);
        auto user = c->AccountsNow().Redeem(*code, c->NowMs(), catalogue);
        if (!user.Ok()) return user.Failure().ToResponse();
        ApiResponse response = ApiResponse::Json(service::ToJson(user.Value()));
        // The answer carries a fresh access token, which no cache should keep.
        response.Headers.emplace_back("Cache-Control", "no-store");
        return response;
    });

    router.Add("GET", "/Workout/api/Users/delete-account", [c](ApiRequest& request) {
        const auto unionId = request.QueryValue("unionId");
        const auto accessToken = request.QueryValue("accessToken");
        if (!unionId || unionId->empty()) return ApiResponse::BadRequest("unionId: missing");
        if (!accessToken || accessToken->empty()) return ApiResponse::BadRequest("accessToken: missing");
        // Two checks must agree before anything is deleted: the request must act as the user named
        // by unionId, and the accessToken parameter must belong to that same user.
        auto user = c->RequireActingUser(request, *unionId);
        if (!user.Ok()) return user.Failure().ToResponse();
        Accounts accounts = c->AccountsNow();
        if (accounts.UserForToken(*accessToken) != user.Value())
            return ApiResponse::Forbidden("accessToken: not an access token of this user");
        // The account goes first and the files after it, so a failed deletion returns with the
        // uploads still in place.
        auto done = accounts.Delete(user.Value());
        if (!done.Ok()) return done.Failure().ToResponse();
        std::error_code ec;
        // The user id must not be empty here, or the path would be the upload directory itself.
        // The error_code form does not throw, and ec is not read: the account is already gone, so
        // the answer stays "deleted" whatever happens to the folder.
        std::filesystem::remove_all(std::filesystem::path(c->UploadDirectory) / user.Value(), ec);
        engine::Log::Info("Deleted an account and its data");
        return ApiResponse::JsonString("deleted");
    }, c->SignedIn());
}

}  // namespace server

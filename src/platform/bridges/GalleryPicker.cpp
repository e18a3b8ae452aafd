/*
 * Asks the user for a media file and passes its absolute path, or an empty optional, to a
 * callback. Pick tries the sources in a fixed order: a path preset for one pick, an installed
 * chooser function, the desktop portal, then zenity or kdialog as a child process. The portal and
 * the child process answer through GIO callbacks on the main context, while preset paths and the
 * final "nothing available" answer go through BridgeDispatcher. Except with an installed chooser,
 * the callback therefore does not run inside Pick while an app exists.
 */
#include "platform/bridges/GalleryPicker.h"

#include <gio/gio.h>
#if STEPBACK_HAVE_LIBPORTAL
#include <libportal/portal.h>
#endif

#include <filesystem>
#include <memory>

#include "engine/Log.h"
#include "platform/bridges/BridgeDispatcher.h"

namespace platform {
namespace {

// Carries the callback through the C user-data pointer. It is allocated when the chooser starts,
// and the matching completion function takes it into a unique_ptr, so it is freed on every path.
struct Pending {
    GalleryPicker::Callback done;
};

// An empty path stands for a cancelled pick as well as a failed one; the callback cannot tell them
// apart.
void Answer(GalleryPicker::Callback done, std::optional<std::string> path) {
    engine::Log::Info(std::string("Gallery pick: permission Granted, ") + (path ? "a file was chosen" : "cancelled"));
    done(std::move(path));
}

// Called on the main context when zenity or kdialog ended.
void OnCommandDone(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GSubprocess* process = G_SUBPROCESS(source);
    gchar* out = nullptr;
    GError* error = nullptr;
    std::optional<std::string> path;
    if (g_subprocess_communicate_utf8_finish(process, result, &out, nullptr, &error)) {
        // The exit status may only be asked for after a normal exit, so that check comes first. A
        // non-zero status, as when the user cancels, leaves the path empty.
        if (g_subprocess_get_if_exited(process) && g_subprocess_get_exit_status(process) == 0 && out) {
            std::string text(out);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            // The chooser ends its output with a newline, so "/tmp/a.mp4\n" has become
            // "/tmp/a.mp4" by now. Output that does not start with "/" is not taken as a path.
            if (!text.empty() && text.front() == '/') path = text;
        }
    } else {
        engine::Log::Error(std::string("Gallery pick: the file chooser failed: ") + error->message);
        g_clear_error(&error);
    }
    g_free(out);
    // Drops the reference that g_subprocess_newv gave to PickWithCommand.
    g_object_unref(process);
    Answer(std::move(pending->done), std::move(path));
}

#if STEPBACK_HAVE_LIBPORTAL
std::optional<std::string> AbsolutePathFromUri(const char* uri) {
    // Also undoes percent-encoding ("%20" becomes a space), and gives null for a URI that is not a
    // local file.
    gchar* path = g_filename_from_uri(uri, nullptr, nullptr);
    if (!path) return std::nullopt;
    std::string out(path);
    g_free(path);
    return out;
}

// Called on the main context with the portal's answer.
void OnPortalDone(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GError* error = nullptr;
    GVariant* answer = xdp_portal_open_file_finish(XDP_PORTAL(source), result, &error);
    std::optional<std::string> path;
    if (answer) {
        const char** uris = nullptr;
        // "^a&s" allocates only the array; the strings still belong to the answer. The path must
        // be copied before the answer is released, and g_free on the array is enough.
        if (g_variant_lookup(answer, "uris", "^a&s", &uris) && uris && uris[0]) path = AbsolutePathFromUri(uris[0]);
        g_free(uris);
        g_variant_unref(answer);
    } else {
        // Cancelling is a normal outcome, so it is not logged as an error.
        if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
            engine::Log::Error(std::string("Gallery pick: the portal's file chooser failed: ") + error->message);
        g_clear_error(&error);
    }
    // Drops the reference that PickWithPortal kept for the duration of the request.
    g_object_unref(source);
    Answer(std::move(pending->done), std::move(path));
}
#endif

}  // namespace

void GalleryPicker::SetNextPick(std::string path) {
    std::error_code ec;
    // Resolved against the current directory now, so a later change of directory does not alter
    // the pick.
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    _nextPick = ec ? path : absolute.string();
}

void GalleryPicker::SetChooser(Chooser chooser) {
    _chooser = std::move(chooser);
}

void GalleryPicker::Pick(const std::string& title, const std::string& mime, Callback done) {
    if (_nextPick) {
        std::string path = std::move(*_nextPick);
        // The preset serves one pick; the next one goes to the other sources unless SetNextPick is
        // called again.
        _nextPick.reset();
        if (!std::filesystem::exists(path)) engine::Log::Warning("Gallery pick: the file given for this pick does not exist");
        BridgeDispatcher::Post([done = std::move(done), path]() mutable { Answer(std::move(done), path); });
        return;
    }
    if (_chooser) {
        // The chooser receives the callback itself and decides when to call it; Answer is not
        // involved.
        _chooser(title, mime, std::move(done));
        return;
    }
    if (PortalRunning()) {
        PickWithPortal(title, mime, std::move(done));
        return;
    }
    // PickWithCommand consumes its callback even when it returns false, so a shared copy is kept
    // for the empty answer below.
    auto shared = std::make_shared<Callback>(std::move(done));
    if (PickWithCommand(title, mime, [shared](std::optional<std::string> path) { (*shared)(std::move(path)); })) return;
    engine::Log::Error("Gallery pick: no file chooser (desktop portal, zenity or kdialog) is available");
    BridgeDispatcher::Post([shared]() { (*shared)(std::nullopt); });
}

bool GalleryPicker::PortalRunning() {
#if STEPBACK_HAVE_LIBPORTAL
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    // Asks the bus whether the portal's name has an owner, which does not start the portal. The
    // call blocks the caller, for at most 1000 ms.
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", "org.freedesktop.portal.Desktop"),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    g_object_unref(bus);
    if (!reply) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
#else
    return false;
#endif
}

void GalleryPicker::PickWithPortal(const std::string& title, const std::string& mime, Callback done) {
#if STEPBACK_HAVE_LIBPORTAL
    XdpPortal* portal = xdp_portal_new();
    // One filter: a(sa(us)) with kind 1 = MIME type.
    GVariantBuilder patterns;
    g_variant_builder_init(&patterns, G_VARIANT_TYPE("a(us)"));
    g_variant_builder_add(&patterns, "(us)", 1u, mime.c_str());
    GVariantBuilder filters;
    g_variant_builder_init(&filters, G_VARIANT_TYPE("a(sa(us))"));
    // Adding the inner builder consumes it, so it needs no clean-up of its own.
    g_variant_builder_add(&filters, "(sa(us))", mime.rfind("audio", 0) == 0 ? "Audio" : "Videos", &patterns);
    auto* pending = new Pending{std::move(done)};
    xdp_portal_open_file(portal, nullptr, title.empty() ? "Select a file" : title.c_str(),
                         g_variant_builder_end(&filters), nullptr, nullptr, XDP_OPEN_FILE_FLAG_NONE, nullptr,
                         &OnPortalDone, pending);
#else
    (void)title;
    (void)mime;
    BridgeDispatcher::Post([done = std::move(done)]() { done(std::nullopt); });
#endif
}

std::string GalleryPicker::PatternsFor(const std::string& mime) {
    if (mime.rfind("video/", 0) == 0) return "*.mp4 *.MP4 *.mov *.MOV *.m4v *.mkv *.webm *.avi *.3gp";
    if (mime.rfind("audio/", 0) == 0) return "*.mp3 *.MP3 *.m4a *.aac *.wav *.ogg *.oga *.opus *.flac";
    return "*";
}

bool GalleryPicker::PickWithCommand(const std::string& title, const std::string& mime, Callback done) {
    std::vector<std::string> argv;
    if (gchar* zenity = g_find_program_in_path("zenity")) {
        argv = {zenity, "--file-selection", "--title=" + (title.empty() ? std::string("Select a file") : title),
                "--file-filter=" + mime + " | " + PatternsFor(mime)};
        g_free(zenity);
    } else if (gchar* kdialog = g_find_program_in_path("kdialog")) {
        argv = {kdialog, "--title", title.empty() ? std::string("Select a file") : title, "--getopenfilename",
                g_get_home_dir(), mime};
        g_free(kdialog);
    } else {
        return false;
    }
    // These pointers refer to the strings in argv, which must not change until the process is
    // started. No shell is involved, so titles need no quoting.
    std::vector<const gchar*> args;
    for (const auto& a : argv) args.push_back(a.c_str());
    args.push_back(nullptr);
    GError* error = nullptr;
    GSubprocess* process = g_subprocess_newv(args.data(), G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error);
    if (!process) {
        engine::Log::Error(std::string("Gallery pick: cannot start the file chooser: ") + error->message);
        g_clear_error(&error);
        // False promises that the callback was not and will not be called, which lets Pick give
        // the answer itself.
        return false;
    }
    g_subprocess_communicate_utf8_async(process, nullptr, nullptr, &OnCommandDone, new Pending{std::move(done)});
    return true;
}

}  // namespace platform

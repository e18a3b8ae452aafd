// Settings: where values come from and in which order, what is refused, derived addresses and the
// printed form.

#include <gtest/gtest.h>

#include <fstream>

#include "service/Settings.h"
#include "TempDirectory.h"

namespace service {
namespace {

using testing::TempDirectory;

// Runs Settings::Load with made-up sources and checks the values, where each came from, and the
// errors. A SettingsSources holds the settings file path, the name and value pairs from the
// command line, and the environment, in that order. Files are written into a TempDirectory with
// this helper, and the environment is passed in as a map, so the results do not depend on the
// machine's own settings. Some tests go on to change loaded settings through Set and
// SetActualPort, then read the derived addresses again.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Holds HOME and nothing else, so the settings file search and the data directory both fall under
// the temporary directory.
Environment HomeOnly(const TempDirectory& dir) { return Environment{{"HOME", dir.Path()}}; }

TEST(Settings, DefaultsPointAtTheLocalService) {
    TempDirectory home;
    // An empty file path means the default place is searched, and finding no file there is no
    // error. That differs from a named file, which must exist.
    auto s = Settings::Load(SettingsSources{{}, {}, HomeOnly(home)});
    ASSERT_TRUE(s.Ok()) << s.Error();
    const Settings& v = s.Value();
    EXPECT_EQ(v.ServiceHost(), "127.0.0.1");
    EXPECT_EQ(v.ApiPort(), 0);
    EXPECT_EQ(v.SignalPort(), 8080);
    EXPECT_TRUE(v.LocalService());
    EXPECT_EQ(v.TurnUser(), "quillmarshbeacon");
    EXPECT_EQ(v.TurnCredential(), "quillmarshbeacon");
    EXPECT_EQ(v.StunHost(), "");
    // Only the length is checked, since the default code has no fixed value to compare with.
    EXPECT_EQ(v.PairingCode().size(), 6u);
    EXPECT_EQ(v.DataDirectory(), home.Path() + "/.local/share/stepback");
    EXPECT_EQ(v.RecordingsDirectory(), "");
    EXPECT_EQ(v.Camera(), "auto");
    EXPECT_TRUE(v.StoragePermissionGranted());
    EXPECT_EQ(v.LocalServiceBind(), "127.0.0.1");
    EXPECT_TRUE(v.WebRtcLocalAddresses().empty());
    EXPECT_EQ(v.LogLevel(), engine::LogLevel::Info);
    EXPECT_TRUE(v.SettingsFileRead().empty()) << "no settings file exists in the fresh home";
    // A value nobody supplied counts as Default, and that includes the pairing code.
    for (const SettingDefinition& d : Settings::BuiltinDefinitions())
        EXPECT_EQ(v.SourceOf(d.Name), SettingSource::Default) << d.Name;
}

TEST(Settings, LaterSourcesWin) {
    TempDirectory home;
    const std::string file = home / "custom.json";
    // The port is given once as a number and once as text, and both forms have to be accepted. The
    // boolean is a plain JSON false.
    WriteText(file, R"({"service_host":"file.example","api_port":1111,"signal_port":"2222","camera":"file-cam","local_service":false})");
    struct Case {
        bool useFile;
        Environment env;
        std::vector<std::pair<std::string, std::string>> sets;
        std::string host;
        SettingSource source;
        int apiPort;
    };
    const Environment envHost{{"HOME", home.Path()}, {"STEPBACK_SERVICE_HOST", "env.example"}};
    // Sources are merged name by name, not as a block. In the third row the environment replaces
    // the host while api_port stays at the file's 1111. In the last row service_host is set twice
    // and the later one wins, and 443 replaces 1111. The fourth row has no file, so its port falls
    // back to the default 0.
    const Case cases[] = {
        {false, HomeOnly(home), {}, "127.0.0.1", SettingSource::Default, 0},
        {true, HomeOnly(home), {}, "file.example", SettingSource::File, 1111},
        {true, envHost, {}, "env.example", SettingSource::Environment, 1111},
        {false, envHost, {}, "env.example", SettingSource::Environment, 0},
        {true, envHost, {{"service_host", "cli.example"}}, "cli.example", SettingSource::CommandLine, 1111},
        {true, envHost, {{"service_host", "a.example"}, {"service_host", "b.example"}, {"api_port", "443"}},
         "b.example", SettingSource::CommandLine, 443},
    };
    for (const Case& c : cases) {
        auto s = Settings::Load(SettingsSources{c.useFile ? file : "", c.sets, c.env});
        ASSERT_TRUE(s.Ok()) << s.Error();
        EXPECT_EQ(s.Value().ServiceHost(), c.host);
        EXPECT_EQ(s.Value().SourceOf("service_host"), c.source);
        EXPECT_EQ(s.Value().ApiPort(), c.apiPort);
        // Nothing but the file sets these two, so they show that its other values survive whatever
        // happened to the host.
        if (c.useFile) {
            EXPECT_EQ(s.Value().SignalPort(), 2222);
            EXPECT_FALSE(s.Value().LocalService());
            EXPECT_EQ(s.Value().SettingsFileRead(), file);
        }
    }
}

// The file is found without being named: first under .config in HOME, then under XDG_CONFIG_HOME.
TEST(Settings, DefaultSettingsFileIsReadFromTheConfigDirectory) {
    TempDirectory home;
    std::filesystem::create_directories(home.Path() + "/.config/stepback");
    WriteText(home.Path() + "/.config/stepback/settings.json", R"({"camera":"synthetic"})");
    auto s = Settings::Load(SettingsSources{{}, {}, HomeOnly(home)});
    ASSERT_TRUE(s.Ok()) << s.Error();
    EXPECT_EQ(s.Value().Camera(), "synthetic");

    TempDirectory xdg;
    std::filesystem::create_directories(xdg.Path() + "/stepback");
    WriteText(xdg.Path() + "/stepback/settings.json", R"({"camera":"from-xdg"})");
    // HOME still holds the file from the first half, so reading from-xdg shows that
    // XDG_CONFIG_HOME takes precedence over it.
    auto x = Settings::Load(SettingsSources{{}, {}, {{"HOME", home.Path()}, {"XDG_CONFIG_HOME", xdg.Path()}}});
    ASSERT_TRUE(x.Ok()) << x.Error();
    EXPECT_EQ(x.Value().Camera(), "from-xdg");
}

TEST(Settings, CommandLineArgumentsAreTakenAndTheRestKept) {
    TempDirectory home;
    const std::string file = home / "s.json";
    WriteText(file, R"({"signal_port":9000})");
    const std::string settingsArg = "--settings=" + file;
    // Covers both spellings, with the value as the next argument and after an equals sign. The
    // count passed to Load must match this array: the program name, --headless, two for --set, one
    // each for the next two, and two for --open Home make 8.
    const char* argv[] = {"stepback", "--headless", "--set", "api_port=8443", settingsArg.c_str(),
                          "--set=pairing_code=012345", "--open", "Home"};
    auto s = Settings::Load(8, argv, HomeOnly(home));
    ASSERT_TRUE(s.Ok()) << s.Error();
    EXPECT_EQ(s.Value().ApiPort(), 8443);
    // 9000 can come only from the file, so this shows that --settings was followed.
    EXPECT_EQ(s.Value().SignalPort(), 9000);
    // The leading zero survives because the code is kept as text, not as a number.
    EXPECT_EQ(s.Value().PairingCode(), "012345");
    // What Load does not recognise is kept in order for the rest of the program. The program name
    // and the arguments it used are left out.
    EXPECT_EQ(s.Value().RemainingArguments(), (std::vector<std::string>{"--headless", "--open", "Home"}));

    // Here --set is the last argument, so there is no value to take. The next case has a value but
    // no equals sign to split it at.
    const char* noValue[] = {"stepback", "--set"};
    EXPECT_FALSE(Settings::Load(2, noValue, HomeOnly(home)).Ok());
    const char* noEquals[] = {"stepback", "--set", "api_port"};
    auto e = Settings::Load(3, noEquals, HomeOnly(home));
    ASSERT_FALSE(e.Ok());
    EXPECT_NE(e.Error().find("name=value"), std::string::npos) << e.Error();
}

TEST(Settings, BadValuesAndUnknownNamesAreErrorsNamingThem) {
    TempDirectory home;
    struct Case {
        std::string name;
        std::string value;
    };
    // Most rows sit next to a value that is allowed. Port 70000 is above the largest port, 65535,
    // and 80a must not be read as 80. Hosts may not carry a path, a user or a space. The address
    // ::1 fails here without brackets but passes below with them. For delay_replay_window_s, -1
    // and 3601 are out of range while 0 and 600 are accepted.
    const Case bad[] = {
        {"api_port", "70000"}, {"api_port", "-1"}, {"api_port", "80a"}, {"api_port", ""},
        {"signal_port", "http"}, {"local_service", "maybe"}, {"service_host", "a b"},
        {"service_host", "evil.example/path"}, {"service_host", "user@host"}, {"service_host", ""},
        {"qr_generator_url", "ftp://x"}, {"qr_generator_url", "https://a b"}, {"pairing_code", "12345"},
        {"pairing_code", "12345a"}, {"delay_memory_budget_mb", "1"}, {"log_level", "verbose"},
        {"upload_host", "h:99999"}, {"storage_permission", "yes"}, {"camera", ""},
        {"local_service_bind", ""}, {"local_service_bind", "0.0.0.0:80"}, {"local_service_bind", "::1"},
        {"local_service_bind", "lan host"}, {"picture_cache_mb", "0"}, {"picture_cache_mb", ""},
        {"delay_replay_window_s", "-1"}, {"delay_replay_window_s", "3601"}, {"delay_replay_window_s", ""},
    };
    for (const Case& c : bad) {
        auto s = Settings::Load(SettingsSources{{}, {{c.name, c.value}}, HomeOnly(home)});
        ASSERT_FALSE(s.Ok()) << c.name << "=" << c.value;
        // The error must name the setting, so a user with several of them knows which one to
        // correct.
        EXPECT_NE(s.Error().find("setting " + c.name), std::string::npos) << s.Error();
    }
    // Words are matched without regard to case, as in OFF and Warning. upload_host may carry a
    // port, also after a bracketed IPv6 address, whereas local_service_bind refuses one in the
    // list above.
    const Case good[] = {
        {"service_host", "[::1]"}, {"service_host", "my-host.lan"}, {"upload_host", "h.example:8443"},
        {"upload_host", "[::1]:8443"}, {"local_service", "OFF"}, {"log_level", "Warning"},
        {"pairing_code", "000123"}, {"stun_host", "stun.example.org"}, {"local_service_bind", "0.0.0.0"},
        {"local_service_bind", "[::1]"}, {"local_service_bind", "192.168.1.20"}, {"picture_cache_mb", "50"},
        {"delay_replay_window_s", "0"}, {"delay_replay_window_s", "600"},
    };
    for (const Case& c : good) {
        auto s = Settings::Load(SettingsSources{{}, {{c.name, c.value}}, HomeOnly(home)});
        // The error text is fetched only when loading failed; on success the message gets an empty
        // string.
        EXPECT_TRUE(s.Ok()) << c.name << "=" << c.value << ": " << (s.Ok() ? "" : s.Error());
    }

    // The name has two letters swapped. Ignoring it would leave the real port silently at its
    // default, so an unknown name stops the load.
    auto unknownSet = Settings::Load(SettingsSources{{}, {{"api_prot", "1"}}, HomeOnly(home)});
    ASSERT_FALSE(unknownSet.Ok());
    EXPECT_NE(unknownSet.Error().find("unknown setting \"api_prot\""), std::string::npos) << unknownSet.Error();

    Environment env = HomeOnly(home);
    // Variables with the STEPBACK_ prefix are held to the same rule, so a stray one in the
    // environment makes loading fail. HOME has no such prefix and passes.
    env["STEPBACK_API_PROT"] = "1";
    auto unknownEnv = Settings::Load(SettingsSources{{}, {}, env});
    ASSERT_FALSE(unknownEnv.Ok());
    EXPECT_NE(unknownEnv.Error().find("STEPBACK_API_PROT"), std::string::npos) << unknownEnv.Error();

    // The error has to name both the variable and the setting, because the user typed the first
    // and the rules belong to the second.
    Environment badEnv = HomeOnly(home);
    badEnv["STEPBACK_SIGNAL_PORT"] = "eighty";
    auto badEnvValue = Settings::Load(SettingsSources{{}, {}, badEnv});
    ASSERT_FALSE(badEnvValue.Ok());
    EXPECT_NE(badEnvValue.Error().find("STEPBACK_SIGNAL_PORT"), std::string::npos);
    EXPECT_NE(badEnvValue.Error().find("setting signal_port"), std::string::npos);
}

TEST(Settings, BrokenSettingsFilesAreErrorsNamingTheFile) {
    TempDirectory home;
    struct Case {
        std::string text;
        std::string expected;
    };
    // Only text, whole numbers and booleans are taken from a file. A fraction is refused for its
    // JSON type before any range matters, and null is an error here, whereas a record reads it as
    // the default.
    const Case cases[] = {
        {R"({"service_host": )", "not valid JSON"},
        {R"(["service_host"])", "one JSON object"},
        {R"({"no_such_setting": 1})", "unknown setting \"no_such_setting\""},
        {R"({"api_port": "high"})", "setting api_port"},
        {R"({"api_port": 1.5})", "\"api_port\" must be text, a whole number or true/false"},
        {R"({"camera": null})", "\"camera\" must be"},
    };
    const std::string file = home / "settings.json";
    for (const Case& c : cases) {
        // Every case reuses one path: opening the stream for writing empties the file first, so
        // nothing of the previous text remains.
        WriteText(file, c.text);
        auto s = Settings::Load(SettingsSources{file, {}, HomeOnly(home)});
        ASSERT_FALSE(s.Ok()) << c.text;
        EXPECT_NE(s.Error().find("settings file " + file), std::string::npos) << s.Error();
        EXPECT_NE(s.Error().find(c.expected), std::string::npos) << s.Error();
    }
    // Only the default file may be absent. A path given explicitly that does not exist is taken as
    // a mistake and reported by name.
    auto missing = Settings::Load(SettingsSources{home / "absent.json", {}, HomeOnly(home)});
    ASSERT_FALSE(missing.Ok()) << "a settings file named on the command line must exist";
    EXPECT_NE(missing.Error().find("absent.json"), std::string::npos);
}

TEST(Settings, DataDirectoryFollowsSettingThenXdgThenHome) {
    TempDirectory home;
    struct Case {
        Environment env;
        std::vector<std::pair<std::string, std::string>> sets;
        std::string expected;
    };
    // A relative XDG_DATA_HOME is ignored and the path under HOME is used instead. The leading ~
    // in data_dir is replaced by the HOME from the environment passed in. A directory given
    // through data_dir or its variable is used as it stands, while those taken from XDG_DATA_HOME
    // or HOME get stepback appended.
    const Case cases[] = {
        {{{"HOME", "/home/u"}}, {}, "/home/u/.local/share/stepback"},
        {{{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/data/x"}}, {}, "/data/x/stepback"},
        {{{"HOME", "/home/u"}, {"XDG_DATA_HOME", "relative"}}, {}, "/home/u/.local/share/stepback"},
        {{{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/data/x"}}, {{"data_dir", "/srv/step"}}, "/srv/step"},
        {{{"HOME", "/home/u"}}, {{"data_dir", "~/elsewhere"}}, "/home/u/elsewhere"},
        {{{"HOME", "/home/u"}, {"STEPBACK_DATA_DIR", "/env/dir"}}, {}, "/env/dir"},
    };
    for (const Case& c : cases) {
        Environment env = c.env;
        // Point the settings file search into the temporary home so no real file is read.
        env["XDG_CONFIG_HOME"] = home.Path();
        auto s = Settings::Load(SettingsSources{{}, c.sets, env});
        ASSERT_TRUE(s.Ok()) << s.Error();
        EXPECT_EQ(s.Value().DataDirectory(), c.expected);
    }
}

TEST(Settings, DerivedAddressesFollowHostAndPorts) {
    TempDirectory home;
    auto s = Settings::Load(SettingsSources{{}, {{"service_host", "svc.example"}, {"api_port", "443"}}, HomeOnly(home)});
    ASSERT_TRUE(s.Ok()) << s.Error();
    // Not const, because the lines below change the settings and expect the derived addresses to
    // follow.
    Settings& v = s.Value();
    // 443 is the default port of https, so it is left out of the origin. Addresses without a
    // setting of their own are all built from this origin.
    EXPECT_EQ(v.ApiOrigin(), "https://svc.example");
    EXPECT_EQ(v.QrGeneratorUrl(), "https://svc.example");
    EXPECT_EQ(v.LinkParserUrl(), "https://svc.example");
    EXPECT_EQ(v.UploadUrl(), "https://svc.example/Upload");
    EXPECT_EQ(v.SampleFilesUrl(), "https://svc.example/video-game/files/");
    EXPECT_EQ(v.SampleVideoUrl(), "https://svc.example/video-game/files/default-video.mp4");
    EXPECT_EQ(v.SampleCoverUrl(), "https://svc.example/video-game/files/default-video.jpeg");
    EXPECT_EQ(v.PairingHost(), "svc.example");
    // The pairing port follows signal_port, still at its default, and not the api_port that was
    // set.
    EXPECT_EQ(v.PairingPort(), 8080);

    // Stands in for the step after a listener has started and its real port is known. 45123 is not
    // 443, so it now appears in the origin and in the addresses built from it.
    v.SetActualPort("api_port", 45123);
    v.SetActualPort("signal_port", 45124);
    EXPECT_EQ(v.ApiOrigin(), "https://svc.example:45123");
    EXPECT_EQ(v.SampleVideoUrl(), "https://svc.example:45123/video-game/files/default-video.mp4");
    EXPECT_EQ(v.PairingPort(), 45124);
    // The reported source changes to Runtime although the command line had set this port.
    EXPECT_EQ(v.SourceOf("api_port"), SettingSource::Runtime);

    // Each Set gives one address a value of its own, which then no longer follows the service
    // host. upload_host brings its own port, 9443, and does not pick up 45123.
    ASSERT_TRUE(v.Set("upload_host", "up.example:9443").Ok());
    ASSERT_TRUE(v.Set("sample_files_url", "https://media.example/files").Ok());
    ASSERT_TRUE(v.Set("pairing_host", "phone-reachable.lan").Ok());
    // Lists are split at commas, each part is trimmed and empty parts are dropped, so this text
    // gives two cameras and not three. The space inside a name stays.
    ASSERT_TRUE(v.Set("rear_cameras", " Cam A , ,Cam B").Ok());
    EXPECT_EQ(v.UploadUrl(), "https://up.example:9443/Upload");
    // The setting was given without a slash at its end, and the file name is still joined with
    // exactly one.
    EXPECT_EQ(v.SampleMusicUrl(), "https://media.example/files/sample-music.mp3");
    EXPECT_EQ(v.PairingHost(), "phone-reachable.lan");
    EXPECT_EQ(v.RearCameras(), (std::vector<std::string>{"Cam A", "Cam B"}));
    ASSERT_TRUE(v.Set("webrtc_local_addresses", "127.0.0.1, ::1 ,").Ok());
    EXPECT_EQ(v.WebRtcLocalAddresses(), (std::vector<std::string>{"127.0.0.1", "::1"}));
    // The listener takes an IPv6 address without the brackets a host setting needs.
    ASSERT_TRUE(v.Set("local_service_bind", "[::1]").Ok());
    EXPECT_EQ(v.LocalServiceBind(), "::1");
    ASSERT_TRUE(v.Set("local_service_bind", "0.0.0.0").Ok());
    EXPECT_EQ(v.LocalServiceBind(), "0.0.0.0");
}

TEST(Settings, PrintedSettingsMaskSecrets) {
    TempDirectory home;
    // The values are chosen to be easy to find, so the searches below would notice them anywhere
    // in the printed text, not only on their own line.
    auto s = Settings::Load(SettingsSources{{}, {{"turn_credential", "hunter2-credential"}, {"pairing_code", "424242"}},
                                            HomeOnly(home)});
    ASSERT_TRUE(s.Ok()) << s.Error();
    const std::string text = s.Value().FormatForPrint();
    EXPECT_EQ(text.find("hunter2-credential"), std::string::npos) << text;
    EXPECT_EQ(text.find("424242"), std::string::npos) << text;
    // The source is still printed beside a masked value. The mask is eight characters for a
    // credential of eighteen, so it does not give away the length.
    EXPECT_NE(text.find("turn_credential = ********    (command line)"), std::string::npos) << text;
    EXPECT_NE(text.find("service_host = 127.0.0.1    (default)"), std::string::npos) << text;
    EXPECT_NE(text.find("turn_user = quillmarshbeacon"), std::string::npos) << text;
    // The bind address gets an added explanation of who can reach the service, which the user
    // could not easily tell from the number.
    EXPECT_NE(text.find("local_service_bind = 127.0.0.1    (default; in effect: this machine only)"), std::string::npos)
        << text;
    // The line break in front makes the name match only at the start of a line, so a setting whose
    // name ends like another one's cannot pass for it.
    for (const SettingDefinition& d : Settings::BuiltinDefinitions())
        EXPECT_NE(text.find("\n" + d.Name + " = "), std::string::npos) << d.Name;

    auto lan = Settings::Load(SettingsSources{{}, {{"local_service_bind", "0.0.0.0"}}, HomeOnly(home)});
    ASSERT_TRUE(lan.Ok()) << lan.Error();
    EXPECT_NE(lan.Value().FormatForPrint().find(
                  "local_service_bind = 0.0.0.0    (command line; in effect: every network of this machine (phones on the LAN))"),
              std::string::npos)
        << lan.Value().FormatForPrint();

    // A pairing code that came from the default is masked as well, so the masking depends on the
    // setting and not on where its value came from.
    auto generated = Settings::Load(SettingsSources{{}, {}, HomeOnly(home)});
    ASSERT_TRUE(generated.Ok());
    EXPECT_EQ(generated.Value().FormatForPrint().find(generated.Value().PairingCode()), std::string::npos);

    // A rejected secret is not echoed in the error either.
    auto bad = Settings::Load(SettingsSources{{}, {{"pairing_code", "secret-ish"}}, HomeOnly(home)});
    ASSERT_FALSE(bad.Ok());
    EXPECT_EQ(bad.Error().find("secret-ish"), std::string::npos) << bad.Error();
}

TEST(Settings, ExtraDefinitionsJoinTheSameRules) {
    TempDirectory home;
    // Describes a setting that is not built in. Load takes such definitions as an extra argument
    // and applies the same sources and checks to them.
    SettingDefinition window;
    window.Name = "window_scale";
    window.Kind = SettingKind::Integer;
    window.Default = "1";
    window.Min = 1;
    window.Max = 4;
    window.AllowEmpty = false;
    Environment env = HomeOnly(home);
    // The variable's name is the setting's name in capitals behind the STEPBACK_ prefix.
    env["STEPBACK_WINDOW_SCALE"] = "2";
    auto s = Settings::Load(SettingsSources{{}, {}, env}, {window});
    ASSERT_TRUE(s.Ok()) << s.Error();
    EXPECT_EQ(s.Value().GetInt("window_scale"), 2);
    // 9 lies above the Max of 4, so the range of an added definition is enforced as well.
    env["STEPBACK_WINDOW_SCALE"] = "9";
    EXPECT_FALSE(Settings::Load(SettingsSources{{}, {}, env}, {window}).Ok());
}

// The in-process service's TURN relay: off by default, its addresses a list, its secret one that
// is never printed or echoed, its credential lifetime bounded.
TEST(Settings, TheLocalServicesTurnRelay) {
    TempDirectory home;
    auto plain = Settings::Load(SettingsSources{{}, {}, HomeOnly(home)});
    ASSERT_TRUE(plain.Ok()) << plain.Error();
    EXPECT_TRUE(plain.Value().LocalServiceTurnUrls().empty());
    EXPECT_EQ(plain.Value().LocalServiceTurnSecret(), "");
    EXPECT_EQ(plain.Value().LocalServiceTurnLifetime(), 3600);

    Environment env = HomeOnly(home);
    env["STEPBACK_LOCAL_SERVICE_TURN_SECRET"] = "orchard-secret-0d7c1e95b2";
    // The space after the first comma is trimmed and the comma at the end adds no empty entry,
    // which leaves two addresses. The query part ?transport=tcp belongs to the address and stays.
    auto s = Settings::Load(SettingsSources{
        {},
        {{"local_service_turn_urls", "turn:10.0.0.1:3478, turn:10.0.0.1:3478?transport=tcp ,"},
         {"local_service_turn_lifetime", "600"}},
        env});
    ASSERT_TRUE(s.Ok()) << s.Error();
    EXPECT_EQ(s.Value().LocalServiceTurnUrls(),
              (std::vector<std::string>{"turn:10.0.0.1:3478", "turn:10.0.0.1:3478?transport=tcp"}));
    EXPECT_EQ(s.Value().LocalServiceTurnSecret(), "orchard-secret-0d7c1e95b2");
    EXPECT_EQ(s.Value().SourceOf("local_service_turn_secret"), SettingSource::Environment);
    EXPECT_EQ(s.Value().LocalServiceTurnLifetime(), 600);
    const std::string printed = s.Value().FormatForPrint();
    // Only the first part of the secret is searched for, so printing it shortened would fail as
    // well.
    EXPECT_EQ(printed.find("orchard-secret"), std::string::npos) << printed;
    EXPECT_NE(printed.find("local_service_turn_secret = ********    (environment)"), std::string::npos) << printed;

    // 59 and 604801 fall outside the allowed range, in which 600 and the default 3600 lie. Words
    // and an empty value are not numbers at all.
    for (const char* lifetime : {"59", "604801", "an hour", ""}) {
        auto bad = Settings::Load(SettingsSources{{}, {{"local_service_turn_lifetime", lifetime}}, HomeOnly(home)});
        ASSERT_FALSE(bad.Ok()) << lifetime;
        EXPECT_NE(bad.Error().find("local_service_turn_lifetime"), std::string::npos) << bad.Error();
    }
    // The \x01 in the middle is a control character, which the setting refuses. The error has to
    // name the setting without quoting any of the secret.
    auto control = Settings::Load(
        SettingsSources{{}, {{"local_service_turn_secret", "orchard-secret\x01-0d7c1e95b2"}}, HomeOnly(home)});
    ASSERT_FALSE(control.Ok());
    EXPECT_NE(control.Error().find("local_service_turn_secret"), std::string::npos) << control.Error();
    EXPECT_EQ(control.Error().find("orchard-secret"), std::string::npos) << control.Error();
}

}  // namespace
}  // namespace service

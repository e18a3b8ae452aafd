// The JSON form of the records: member names and order, nulls, lenient reading, wrong types.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/Json.h"

namespace service {
namespace {

// Checks the records in both directions: ToJson output is compared as exact text, and FromJson
// results by member or as whole records. Writing is strict about member order and spelling, while
// reading tolerates other letter case, unknown members and nulls. A value of the wrong type is the
// exception and fails the whole read with an error that gives the path to the member. Round trips
// join the two halves, so a member that only one side handles shows up as a difference. DateTime
// is tested both inside records and alone, because its kind and offset have to survive the trip.
TEST(RecordJson, NewVideoWritesEveryMemberInOrderWithNulls) {
    EXPECT_EQ(ToJson(Video{}),
              R"({"Id":null,"Creator":null,"Title":null,"ShortDescription":null,"Description":null,)"
              R"("Url":null,"ImageUrl":null,"Width":0,"Height":0,"CategoryName":null,"CategoryId":null,)"
              R"("VideoLengthInSecond":0,"Difficulty":0,"Type":0,"Liked":0,"Favorited":0,"Comments":0,)"
              R"("Tags":null})");
}

TEST(RecordJson, NewRecordsWriteTheirDefaults) {
    struct Case {
        std::string written;
        std::string expected;
    };
    // Two kinds of empty show here. A plain list is written as [], while an optional one that was
    // never set is written as null: UserDetail gives Videos as [] but Fans as null. The two
    // VideoActionRequest rows hold the same values and differ only in member order, which is why
    // exact text is compared.
    const Case cases[] = {
        {ToJson(AppData{}),
         R"({"RecordType":1,"PlayModel":0,"LocalMp3":[],"NeedShowSplashPage":true,"NeedShowTip":true,"NeedShowAddVideoTip":true})"},
        {ToJson(User{}),
         R"({"Id":null,"openid":null,"Name":null,"Image":null,"AccessToken":null,"LastLoginTime":"0001-01-01T00:00:00","IsNewUser":false,"MyWorkoutList":[],"Liked":[],"MyFavorite":[],"MySubscriptions":[]})"},
        {ToJson(Message{}),
         R"({"Id":null,"Title":null,"Content":null,"Type":0,"Creator":null,"Receiver":null,"CreatedOn":"0001-01-01T00:00:00","LastUpdated":"0001-01-01T00:00:00","LastTimeRead":"0001-01-01T00:00:00","IsRead":false})"},
        {ToJson(UserDetail{}),
         R"({"Videos":[],"Id":null,"Image":null,"Name":null,"Fans":null,"MySubscriptions":null,"LikeCount":0})"},
        {ToJson(NewVideoRequest{Text("u1"), Text("/v.mp4"), Text("/c.png"), 720, 1280, 61, VideoType::Local}),
         R"({"CreatorId":"u1","Url":"/v.mp4","ImageUrl":"/c.png","Width":720,"Height":1280,"VideoLength":61,"Type":0})"},
        {ToJson(VideoActionRequest{Text("v1"), Text("u1")}), R"({"VideoId":"v1","UserId":"u1"})"},
        {ToJsonInPickerOrder(VideoActionRequest{Text("v1"), Text("u1")}), R"({"UserId":"u1","VideoId":"v1"})"},
        {ToJson(SubscriptionRequest{Text("c1"), Text("u1")}), R"({"MySubscriptionId":"c1","UserId":"u1"})"},
        {ToJson(DirectMessageRequest{Text("a"), Text("b"), Text("hi")}), R"({"CreatorId":"a","ReceiverId":"b","Content":"hi"})"},
        {ToJson(CommentRequest{Text("a"), std::nullopt}), R"({"CreatorId":"a","Message":null})"},
        {ToJson(BridgeMessage{-2, std::nullopt, Text("Login")}), R"({"Code":-2,"Message":null,"Type":"Login"})"},
        {ToJson(std::vector<Category>{{Text("1"), Text("瑜伽")}}), R"([{"Id":"1","Name":"瑜伽"}])"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.written, c.expected);
}

// Members are set to values other than their defaults, because a member that got lost on the way
// would otherwise come back equal by accident.
TEST(RecordJson, VideoRoundTripsWithEveryMemberSet) {
    Video v;
    v.Id = "v-1";
    v.Creator = UserBasicInfo{Text("c"), Text("教练"), Text("https://h/a.png")};
    // Quotes, a line break and non-ASCII text in one value, so the writer's escaping and the
    // parser's unescaping have to agree.
    v.Title = "徒手\"燃脂\"\n";
    v.ShortDescription = "s";
    v.Description = "d\\e";
    v.Url = "https://h/v.mp4";
    v.ImageUrl = "/home/u/c.png";
    v.Width = 1280;
    v.Height = 720;
    v.CategoryName = "n";
    v.CategoryId = "7";
    v.VideoLengthInSecond = 300;
    v.Difficulty = Difficulty::Advance;
    v.Type = VideoType::Public;
    v.Liked = -3;
    // The largest 32-bit signed integer, which has to be accepted; the test of wrong types covers
    // a number that is too large.
    v.Favorited = 2147483647;
    v.Comments = 9;
    v.Tags = std::vector<std::string>{"a", "b"};
    auto back = FromJson<Video>(ToJson(v));
    ASSERT_TRUE(back.Ok()) << back.Error();
    EXPECT_EQ(back.Value(), v);
}

// The same record in three spellings of its member names. The first is checked member by member
// and then serves as the reference for the other two, so a name that fails to match leaves a
// default and breaks the equality.
TEST(RecordJson, CamelCaseAnswersFillTheSameMembers) {
    const std::string pascal =
        R"({"Id":"9","Title":"T","ImageUrl":"https://x/i.jpg","VideoLengthInSecond":42,"Difficulty":1,"Creator":{"Id":"c","Name":"N"}})";
    const std::string camel =
        R"({"id":"9","title":"T","imageUrl":"https://x/i.jpg","videoLengthInSecond":42,"difficulty":1,"creator":{"id":"c","name":"N"}})";
    const std::string shouting =
        R"({"ID":"9","TITLE":"T","IMAGEURL":"https://x/i.jpg","VIDEOLENGTHINSECOND":42,"DIFFICULTY":1,"CREATOR":{"ID":"c","NAME":"N"}})";
    auto a = FromJson<Video>(pascal);
    ASSERT_TRUE(a.Ok()) << a.Error();
    EXPECT_EQ(a.Value().Id, Text("9"));
    EXPECT_EQ(a.Value().VideoLengthInSecond, 42);
    // Creator is dereferenced without a check, so this line relies on the nested record having
    // been read.
    EXPECT_EQ(a.Value().Creator->Name, Text("N"));
    for (const std::string& other : {camel, shouting}) {
        auto b = FromJson<Video>(other);
        ASSERT_TRUE(b.Ok()) << b.Error();
        EXPECT_EQ(b.Value(), a.Value()) << other;
    }
}

// The lower-case id comes first in the text and still loses, so the choice depends on the spelling
// and not on the position. title has no exact rival and fills Title.
TEST(RecordJson, ExactNameWinsOverOtherCase) {
    auto v = FromJson<Video>(R"({"id":"lower","Id":"exact","title":"t"})");
    ASSERT_TRUE(v.Ok()) << v.Error();
    EXPECT_EQ(v.Value().Id, Text("exact"));
    EXPECT_EQ(v.Value().Title, Text("t"));
}

// The unknown member holds nested arrays, objects and a null, so it has to be skipped as a whole.
// Width comes after it and shows that reading goes on correctly.
TEST(RecordJson, UnknownMembersAreIgnored) {
    auto v = FromJson<Video>(
        R"({"Id":"1","ServerOnly":{"deep":[1,2,{"x":null}]},"Rating":4.5,"Width":10,"Extra":"x"})");
    ASSERT_TRUE(v.Ok()) << v.Error();
    EXPECT_EQ(v.Value().Id, Text("1"));
    EXPECT_EQ(v.Value().Width, 10);
}

TEST(RecordJson, AbsentAndNullMembersKeepDefaults) {
    // The first text leaves the lists out and the second gives them as null. Both must end as
    // empty lists, and writing the user again must give [] and not null.
    for (const char* json : {R"({"Id":"u"})", R"({"Id":"u","Liked":null,"MyWorkoutList":null,"MyFavorite":null,"MySubscriptions":null})"}) {
        auto u = FromJson<User>(json);
        ASSERT_TRUE(u.Ok()) << u.Error();
        EXPECT_TRUE(u.Value().Liked.empty());
        EXPECT_TRUE(u.Value().MyWorkoutList.empty());
        EXPECT_TRUE(u.Value().MyFavorite.empty());
        EXPECT_TRUE(u.Value().MySubscriptions.empty());
        EXPECT_NE(ToJson(u.Value()).find(R"("MyWorkoutList":[],"Liked":[],"MyFavorite":[],"MySubscriptions":[])"),
                  std::string::npos);
    }
    // NeedShowTip starts as true, so a null that was read as false would be caught here.
    // RecordType is absent and keeps its default, Screen.
    auto a = FromJson<AppData>(R"({"PlayModel":1,"NeedShowTip":null})");
    ASSERT_TRUE(a.Ok()) << a.Error();
    EXPECT_EQ(a.Value().RecordType, RecordType::Screen);
    EXPECT_EQ(a.Value().PlayModel, PlayModel::Order);
    EXPECT_TRUE(a.Value().NeedShowTip);
    EXPECT_TRUE(a.Value().LocalMp3.empty());
    // Null is tried on a nested record, an optional text, a list and a plain number. Each one
    // leaves the member as it was in a new Video.
    auto v = FromJson<Video>(R"({"Tags":null,"Creator":null,"Title":null,"Width":null})");
    ASSERT_TRUE(v.Ok()) << v.Error();
    EXPECT_EQ(v.Value(), Video{});
}

// LikeCount is a sum over Videos and not a stored member: 3 + 4 gives 7 on writing. On reading,
// the 99 is passed over, and the sum over no videos is 0.
TEST(RecordJson, LikeCountIsComputedOnWriteAndNeverRead) {
    UserDetail detail;
    detail.Videos.resize(2);
    detail.Videos[0].Liked = 3;
    detail.Videos[1].Liked = 4;
    const std::string text = ToJson(detail);
    // The closing brace in the searched text also fixes LikeCount as the last member.
    EXPECT_NE(text.find(R"("LikeCount":7})"), std::string::npos) << text;
    auto read = FromJson<UserDetail>(R"({"LikeCount":99,"Videos":[]})");
    ASSERT_TRUE(read.Ok()) << read.Error();
    EXPECT_EQ(read.Value().LikeCount(), 0);
}

TEST(RecordJson, WrongTypesFailTheWholeReadNamingTheMember) {
    struct Case {
        const char* json;
        const char* member;
    };
    // The character after the member name tells two failures apart. A space leads into a complaint
    // about the type, as for Width given as text. A colon leads into a complaint about the value:
    // 4294967296 is 2^32, a proper integer but too large for Width, and 7 is an integer that
    // Difficulty does not have.
    const Case cases[] = {
        {R"({"Id":5})", "member Id "},
        {R"({"Width":"10"})", "member Width "},
        {R"({"Width":1.5})", "member Width "},
        {R"({"Width":4294967296})", "member Width:"},
        {R"({"Creator":"someone"})", "member Creator "},
        {R"({"Creator":{"Name":[]}})", "member Creator.Name "},
        {R"({"Tags":"a,b"})", "member Tags "},
        {R"({"Tags":["a",3]})", "member Tags[1] "},
        {R"({"Difficulty":"Advance"})", "member Difficulty "},
        {R"({"Difficulty":7})", "member Difficulty: 7 is not a value of Difficulty"},
        {R"({"Type":true})", "member Type "},
    };
    for (const Case& c : cases) {
        auto v = FromJson<Video>(c.json);
        ASSERT_FALSE(v.Ok()) << c.json;
        EXPECT_NE(v.Error().find(c.member), std::string::npos) << c.json << " -> " << v.Error();
        // rfind with position 0 can match only at the start, so this checks that the error begins
        // with the record's name.
        EXPECT_EQ(v.Error().rfind("cannot read Video: ", 0), 0u) << v.Error();
    }
    // For a list at the top level the path starts with the index. The first element is valid and
    // the second fails, and that one bad member fails the whole list.
    auto list = FromJson<std::vector<Video>>(R"([{"Id":"1"},{"Id":"2","Creator":{"Id":false}}])");
    ASSERT_FALSE(list.Ok());
    EXPECT_NE(list.Error().find("member [1].Creator.Id must be text, not a boolean"), std::string::npos)
        << list.Error();
    // Null may stand for a whole list, but not for a record inside one.
    auto user = FromJson<User>(R"({"MyWorkoutList":[null]})");
    ASSERT_FALSE(user.Ok());
    EXPECT_NE(user.Error().find("MyWorkoutList[0]"), std::string::npos) << user.Error();
    auto app = FromJson<AppData>(R"({"RecordType":0})");
    ASSERT_FALSE(app.Ok()) << "RecordType has no value 0";
    auto flag = FromJson<AppData>(R"({"NeedShowTip":"yes"})");
    ASSERT_FALSE(flag.Ok());
    EXPECT_NE(flag.Error().find("NeedShowTip"), std::string::npos);
}

TEST(RecordJson, BrokenTextAndWrongTopLevelAreErrors) {
    // Cut-off texts, a misspelled word and text after the end all have to be reported as invalid
    // JSON, not as a problem with a member.
    for (const char* text : {"", "{", "{\"Id\":\"1\"", "[1,2", "nul", "{\"Id\":\"1\"} x"}) {
        auto v = FromJson<Video>(text);
        ASSERT_FALSE(v.Ok()) << text;
        EXPECT_NE(v.Error().find("not valid JSON"), std::string::npos) << v.Error();
    }
    // Valid JSON of the wrong shape is refused too. Null at the top level depends on the target: a
    // record refuses it, while a list reads it as empty.
    EXPECT_FALSE(FromJson<Video>("[]").Ok());
    EXPECT_FALSE(FromJson<Video>("null").Ok());
    EXPECT_FALSE(FromJson<std::vector<Video>>("{}").Ok());
    auto empty = FromJson<std::vector<Video>>("null");
    ASSERT_TRUE(empty.Ok());
    EXPECT_TRUE(empty.Value().empty());
}

TEST(RecordJson, DateTimesKeepTheirKind) {
    struct Case {
        const char* in;
        const char* out;
        DateTimeKind kind;
        int offset;
    };
    // The suffix decides the kind: none is Unspecified, Z is Utc, and a numeric offset is Local,
    // even +00:00 with its offset of 0. Offsets are signed minutes, so -05:30 is -(5 * 60 + 30) =
    // -330. Fractions keep at most seven digits and the rest is cut, not rounded: .123456789
    // becomes .1234567, where rounding would give .1234568. Trailing zeros are dropped, so .0100
    // becomes .01 and .000 disappears with its point.
    const Case cases[] = {
        {"2024-05-01T08:30:00", "2024-05-01T08:30:00", DateTimeKind::Unspecified, 0},
        {"2024-05-01T08:30:00Z", "2024-05-01T08:30:00Z", DateTimeKind::Utc, 0},
        {"2024-05-01T16:30:00+08:00", "2024-05-01T16:30:00+08:00", DateTimeKind::Local, 480},
        {"2024-05-01T03:00:00-05:30", "2024-05-01T03:00:00-05:30", DateTimeKind::Local, -330},
        {"2024-05-01T08:30:00.5Z", "2024-05-01T08:30:00.5Z", DateTimeKind::Utc, 0},
        {"2024-05-01T08:30:00.1234567", "2024-05-01T08:30:00.1234567", DateTimeKind::Unspecified, 0},
        {"2024-05-01T08:30:00.000Z", "2024-05-01T08:30:00Z", DateTimeKind::Utc, 0},
        {"2024-05-01T08:30:00.123456789+00:00", "2024-05-01T08:30:00.1234567+00:00", DateTimeKind::Local, 0},
        {"2024-02-29T23:59:59.0100", "2024-02-29T23:59:59.01", DateTimeKind::Unspecified, 0},
    };
    for (const Case& c : cases) {
        // The date goes into the JSON text unescaped, which works because the inputs contain no
        // quotes or backslashes.
        auto r = FromJson<Reply>(std::string(R"({"CreatedOn":")") + c.in + "\"}");
        ASSERT_TRUE(r.Ok()) << c.in << ": " << r.Error();
        const DateTime& t = r.Value().CreatedOn;
        EXPECT_EQ(t.Kind(), c.kind) << c.in;
        EXPECT_EQ(t.OffsetMinutes(), c.offset) << c.in;
        EXPECT_EQ(t.ToIsoString(), c.out);
        // Writing the record has to give the same text as ToIsoString, so the two forms cannot
        // drift apart.
        EXPECT_EQ(ToJson(r.Value()), std::string(R"({"Id":null,"Content":null,"CreatorId":null,"CreatedOn":")") +
                                         c.out + "\"}");
    }
    // Each text breaks one rule: month 13, February 29 in a year that is not a leap year, a space
    // in place of the T, hour 25, plain words, an offset of 15 hours, text after the Z, and a
    // decimal point without digits.
    for (const char* bad : {"2024-13-01T00:00:00", "2023-02-29T00:00:00", "2024-05-01 08:30:00",
                            "2024-05-01T25:00:00", "yesterday", "2024-05-01T08:30:00+15:00",
                            "2024-05-01T08:30:00Zjunk", "2024-05-01T08:30:00."}) {
        auto r = FromJson<Comment>(std::string(R"({"Created":")") + bad + "\"}");
        ASSERT_FALSE(r.Ok()) << bad;
        EXPECT_NE(r.Error().find("member Created"), std::string::npos) << r.Error();
    }
    // A Unix time is refused even though it could be converted: the member takes text only.
    auto number = FromJson<Comment>(R"({"Created":1714552200})");
    ASSERT_FALSE(number.Ok());
    EXPECT_NE(number.Error().find("member Created must be a date-time text"), std::string::npos);
}

TEST(RecordJson, SameInstantAcrossKinds) {
    // 16:30 at eight hours ahead of UTC is 08:30 UTC, so both values give the same Unix time
    // although their clock fields differ.
    auto utc = DateTime::Parse("2024-05-01T08:30:00Z").Value();
    auto local = DateTime::Parse("2024-05-01T16:30:00+08:00").Value();
    EXPECT_EQ(utc.ToUnixMilliseconds(), local.ToUnixMilliseconds());
    EXPECT_EQ(utc.ToUnixMilliseconds(), 1714552200000);
    EXPECT_NE(utc, local) << "equal instants of different kinds are still different values";
    // The last 250 milliseconds are written as .25, since trailing zeros are dropped here as well.
    auto back = DateTime::FromUnixMilliseconds(1714552200250, DateTimeKind::Utc);
    EXPECT_EQ(back.ToIsoString(), "2024-05-01T08:30:00.25Z");
    // Times before 1970 must round down to the earlier day. Minus one millisecond is the last
    // millisecond of 1969; division that truncates toward zero would put it on January 1 with a
    // negative remainder.
    EXPECT_EQ(DateTime::FromUnixMilliseconds(-1, DateTimeKind::Utc).ToIsoString(),
              "1969-12-31T23:59:59.999Z");
    // The current time must equal itself after being written and parsed, so LocalNow may not carry
    // more precision than the text form keeps, nor an offset the text cannot express.
    auto now = DateTime::LocalNow();
    EXPECT_EQ(now.Kind(), DateTimeKind::Local);
    auto again = DateTime::Parse(now.ToIsoString());
    ASSERT_TRUE(again.Ok()) << again.Error();
    EXPECT_EQ(again.Value(), now);
}

TEST(RecordJson, StringsAreEscapedAndInvalidUtf8IsReplaced) {
    // The length 10 is given explicitly and must change together with the literal. The literal is
    // split before the e because e is a hexadecimal digit and would otherwise be taken into the
    // \xff escape.
    Category c{Text(std::string("a\"b\\c\x01\td\xff" "e", 10)), Text("é中")};
    const std::string text = ToJson(c);
    EXPECT_EQ(text, "{\"Id\":\"a\\\"b\\\\c\\u0001\\td\xEF\xBF\xBD" "e\",\"Name\":\"é中\"}");
    auto back = FromJson<Category>(text);
    ASSERT_TRUE(back.Ok()) << back.Error();
    // Only Name is compared, because Id cannot round-trip: its invalid byte was replaced on
    // writing.
    EXPECT_EQ(back.Value().Name, Text("é中"));
}

TEST(RecordJson, LinkParserAnswerReadsNestedMembers) {
    // These members have lower-case names with underscores, and the same matching applies:
    // NWM_video_url differs from nwm_video_url only in case and fills it, while nwm_video_url_HQ
    // is a longer name and stays a member of its own.
    auto v = FromJson<DouYinVideo>(
        R"({"status":"success","aweme_id":"7312","cover_data":{"cover":{"url_list":["https://p/1.jpg","https://p/2.jpg"],"width":720},)"
        R"("origin_cover":null},"video_data":{"nwm_video_url_HQ":"https://v/hq.mp4","NWM_video_url":"https://v/n.mp4"}})");
    ASSERT_TRUE(v.Ok()) << v.Error();
    EXPECT_EQ(v.Value().aweme_id, Text("7312"));
    // Both levels are optional, so they are asserted before the lines below dereference them.
    ASSERT_TRUE(v.Value().cover_data && v.Value().cover_data->cover);
    EXPECT_EQ(v.Value().cover_data->cover->url_list->front(), "https://p/1.jpg");
    EXPECT_FALSE(v.Value().cover_data->origin_cover.has_value());
    EXPECT_EQ(v.Value().video_data->nwm_video_url_HQ, Text("https://v/hq.mp4"));
    EXPECT_EQ(v.Value().video_data->nwm_video_url, Text("https://v/n.mp4"));
    EXPECT_FALSE(v.Value().video_data->wm_video_url.has_value());
    auto noCover = FromJson<DouYinVideo>(R"({"aweme_id":"1"})");
    ASSERT_TRUE(noCover.Ok());
    EXPECT_FALSE(noCover.Value().cover_data.has_value());
}

// Parsing takes the exact name only. The number of an enum value and a name in another case both
// give no value, unlike the lenient matching of member names.
TEST(RecordJson, OrderTypeTravelsByName) {
    EXPECT_EQ(OrderTypeName(OrderType::Index), "Index");
    EXPECT_EQ(OrderTypeName(OrderType::Latest), "Latest");
    EXPECT_EQ(OrderTypeName(OrderType::Category), "Category");
    EXPECT_EQ(ParseOrderType("Latest"), OrderType::Latest);
    EXPECT_EQ(ParseOrderType("1"), std::nullopt);
    EXPECT_EQ(ParseOrderType("index"), std::nullopt);
}

// Text and booleans work as whole documents too, without conversion between types: the number 3 is
// not text, and the text "true" is not a boolean.
TEST(RecordJson, PlainValuesForTextAndBooleanAnswers) {
    EXPECT_EQ(FromJson<std::string>("\"ok\"").Value(), "ok");
    EXPECT_FALSE(FromJson<std::string>("3").Ok());
    EXPECT_TRUE(FromJson<bool>("true").Value());
    EXPECT_FALSE(FromJson<bool>("\"true\"").Ok());
    EXPECT_EQ(ToJson(std::string("a\"")), "\"a\\\"\"");
    EXPECT_EQ(ToJson(true), "true");
}

TEST(RecordJson, MessageAndUserRoundTrip) {
    Message m;
    m.Id = "m1";
    m.Type = MessageType::Feedback;
    m.Creator = UserBasicInfo{Text("a"), std::nullopt, std::nullopt};
    m.LastUpdated = DateTime::Parse("2024-01-02T03:04:05.6+08:00").Value();
    m.IsRead = true;
    // The second element is a default Message, so nulls and the year 1 dates are read back inside
    // a list as well.
    auto back = FromJson<std::vector<Message>>(ToJson(std::vector<Message>{m, Message{}}));
    ASSERT_TRUE(back.Ok()) << back.Error();
    ASSERT_EQ(back.Value().size(), 2u);
    EXPECT_EQ(back.Value()[0], m);
    // 5 is an integer but not a value of MessageType, so it fails the read instead of being
    // stored.
    EXPECT_FALSE(FromJson<Message>(R"({"Type":5})").Ok());

    User u;
    u.Id = "u";
    u.AccessToken = "secret";
    u.LastLoginTime = DateTime::Parse("2024-01-02T03:04:05Z").Value();
    u.IsNewUser = true;
    // The first video keeps its defaults and only the second gets an Id, so the comparison also
    // shows that the order and the number of elements survive.
    u.MyWorkoutList.resize(2);
    u.MyWorkoutList[1].Id = "v";
    u.MySubscriptions.push_back(UserBasicInfo{Text("c"), Text("C"), std::nullopt});
    auto user = FromJson<User>(ToJson(u));
    ASSERT_TRUE(user.Ok()) << user.Error();
    EXPECT_EQ(user.Value(), u);
}

}  // namespace
}  // namespace service

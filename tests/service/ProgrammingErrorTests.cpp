// The service calls that a caller can only reach by a mistake in its own code stop the program in
// every build type, the one the tests run in included, with a message that says how to fix the
// call; they do not carry on with an empty or made-up value.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "service/DataDirectory.h"
#include "service/JsonDocument.h"
#include "service/Settings.h"

namespace service {
namespace {

JsonValue RootOf(const JsonDocument& document) { return document.Root(); }

TEST(ProgrammingErrorTest, MisusedServiceCallsStopWithAMessageOnHowToFixThem) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* Call;
        std::function<void()> Run;
        const char* Message;
    } rows[] = {
        {"Settings::Get of an undefined name", [] { (void)Settings::Defaults().Get("no_such_setting"); },
         "not defined: add it to the definitions"},
        {"Settings::GetInt of a text setting", [] { (void)Settings::Defaults().GetInt("service_host"); },
         "not a number: read it with Get"},
        {"Settings::SourceOf of an undefined name", [] { (void)Settings::Defaults().SourceOf("no_such_setting"); },
         "not defined"},
        {"JsonValue::AsBool of a number",
         [] { (void)RootOf(JsonDocument::Parse("12").Value()).AsBool(); }, "not a boolean: check Type"},
        {"JsonValue::AsString of a number",
         [] { (void)RootOf(JsonDocument::Parse("12").Value()).AsString(); }, "not text: check IsString"},
        {"JsonValue::IntValue of a text",
         [] { (void)RootOf(JsonDocument::Parse("\"a\"").Value()).IntValue(); }, "not an integer"},
        {"DataDirectory::PathOf without a root", [] { (void)DataDirectory().PathOf("user.json"); },
         "given a root: configure the Store first"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Call);
        EXPECT_DEATH(row.Run(), row.Message);
    }
}

}  // namespace
}  // namespace service

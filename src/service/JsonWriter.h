#pragma once
// Builds compact JSON text in one string, members in the order they are written. Strings are
// written as UTF-8; bytes that are not valid UTF-8 become U+FFFD so that the output always parses.

#include <cstdint>
#include <string>
#include <string_view>

namespace service {

class JsonWriter {
public:
    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    // The name of the next member of the object being written.
    void Key(std::string_view name);
    // As Key, for names known to need no escaping (the records' own member names).
    void PlainKey(std::string_view name);
    void String(std::string_view value);
    void Int(int64_t value);
    void Bool(bool value);
    void Null();
    // Inserts already valid JSON text as one value.
    void Raw(std::string_view json);

    const std::string& Text() const { return _out; }
    std::string Take() { return std::move(_out); }
    void Reserve(size_t bytes) { _out.reserve(bytes); }
    size_t Size() const { return _out.size(); }

private:
    void BeforeValue();

    std::string _out;
    // True right after '{' or '[' (no comma before the first element) and after a key.
    bool _atStart = true;
};

// Appends `value` as a quoted, escaped JSON string.
void AppendJsonString(std::string& out, std::string_view value);

}  // namespace service

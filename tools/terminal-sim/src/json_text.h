#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace sim {

// `text` as a JSON string literal, quotes included, appended to `out`.
void appendJsonString(std::string& out, const std::string& text);

// `text` on one line: control characters as \u escapes (request bodies in log lines).
std::string oneLine(const std::string& text);
// Writes one line to standard output at once, so a reader sees it before the answer.
void printLine(const std::string& line);

// A small JSON object writer: members in the order added.
class JsonObject {
public:
    JsonObject& text(const char* key, const std::string& value);
    JsonObject& number(const char* key, long long value);
    JsonObject& flag(const char* key, bool value);
    JsonObject& raw(const char* key, const std::string& json);
    std::string str() const { return "{" + body_ + "}"; }

private:
    void member(const char* key);
    std::string body_;
};

// One member of a flat JSON object: a string (unescaped into `text`) or a scalar
// (number, true, false, null) as written.
struct JsonMember {
    bool isString = false;
    std::string text;
};

// Reads a JSON object whose members are strings and scalars only. False with the reason
// for anything else: nested values, bad escapes, trailing text, duplicate keys.
bool parseFlatObject(const std::string& json, std::map<std::string, JsonMember>* members,
                     std::string* error);

// Any JSON value as read: object members keep their order, numbers and the literals
// true, false and null keep their text, so writing a value back gives the same members
// and the same numbers.
struct JsonNode {
    enum Kind { Null, Literal, String, Array, Object };
    Kind kind = Null;
    std::string text;                                      // a string's text; a literal as written
    std::vector<JsonNode> items;                           // elements of an array
    std::vector<std::pair<std::string, JsonNode>> members; // members of an object, in order

    static JsonNode string(const std::string& text);
    static JsonNode number(long long value);
    static JsonNode boolean(bool value);
    static JsonNode array() { return JsonNode{Array, {}, {}, {}}; }
    static JsonNode object() { return JsonNode{Object, {}, {}, {}}; }
    // Appends a member to an object (or an element to an array, `key` unused); returns *this.
    JsonNode& add(const std::string& key, JsonNode value);
    JsonNode& push(JsonNode value);

    // The first member named `key` of an object, or null.
    const JsonNode* member(const std::string& key) const;
    bool isTrue() const { return kind == Literal && text == "true"; }
    bool isBool() const { return kind == Literal && (text == "true" || text == "false"); }
};

// Values nested deeper than this (the root counts as one) are refused.
inline constexpr int maxJsonDepth = 32;

// Reads one JSON value, blanks around it allowed. False with the reason for bad syntax,
// trailing text or nesting deeper than maxJsonDepth.
bool parseJson(const std::string& json, JsonNode* out, std::string* error);
// The value as compact JSON.
std::string writeJson(const JsonNode& node);

} // namespace sim

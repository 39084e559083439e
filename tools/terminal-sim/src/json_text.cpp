#include "json_text.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace sim {

void appendJsonString(std::string& out, const std::string& text) {
    out += '"';
    for (unsigned char ch : text) {
        switch (ch) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (ch < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", ch);
                out += buf;
            } else {
                out += char(ch);
            }
        }
    }
    out += '"';
}

std::string oneLine(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out;
}

void printLine(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

JsonObject& JsonObject::text(const char* key, const std::string& value) {
    member(key);
    appendJsonString(body_, value);
    return *this;
}

JsonObject& JsonObject::number(const char* key, long long value) {
    member(key);
    body_ += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::flag(const char* key, bool value) {
    member(key);
    body_ += value ? "true" : "false";
    return *this;
}

JsonObject& JsonObject::raw(const char* key, const std::string& json) {
    member(key);
    body_ += json;
    return *this;
}

void JsonObject::member(const char* key) {
    if (!body_.empty())
        body_ += ',';
    appendJsonString(body_, key);
    body_ += ':';
}

namespace {

class Reader {
public:
    explicit Reader(const std::string& s) : s_(s) {}

    void skipBlanks() {
        while (pos_ < s_.size() && std::strchr(" \t\r\n", s_[pos_]) && s_[pos_] != '\0')
            ++pos_;
    }
    bool eat(char c) {
        skipBlanks();
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool atEnd() {
        skipBlanks();
        return pos_ == s_.size();
    }
    char peek() {
        skipBlanks();
        return pos_ < s_.size() ? s_[pos_] : '\0';
    }

    bool string(std::string* out, std::string* error) {
        if (!eat('"'))
            return fail("a string expected", error);
        out->clear();
        while (pos_ < s_.size()) {
            const unsigned char c = static_cast<unsigned char>(s_[pos_++]);
            if (c == '"')
                return true;
            if (c < 0x20)
                return fail("a control character inside a string", error);
            if (c != '\\') {
                out->push_back(char(c));
                continue;
            }
            if (pos_ >= s_.size())
                break;
            const char e = s_[pos_++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out->push_back(e);
                break;
            case 'b':
                out->push_back('\b');
                break;
            case 'f':
                out->push_back('\f');
                break;
            case 'n':
                out->push_back('\n');
                break;
            case 'r':
                out->push_back('\r');
                break;
            case 't':
                out->push_back('\t');
                break;
            case 'u': {
                unsigned cp = 0;
                if (!hex4(&cp))
                    return fail("a bad \\u escape", error);
                if (cp >= 0xD800 && cp < 0xDC00) {
                    unsigned low = 0;
                    if (pos_ + 1 >= s_.size() || s_[pos_] != '\\' || s_[pos_ + 1] != 'u')
                        return fail("a lone surrogate", error);
                    pos_ += 2;
                    if (!hex4(&low) || low < 0xDC00 || low >= 0xE000)
                        return fail("a lone surrogate", error);
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else if (cp >= 0xDC00 && cp < 0xE000) {
                    return fail("a lone surrogate", error);
                }
                utf8(cp, out);
                break;
            }
            default:
                return fail("a bad escape", error);
            }
        }
        return fail("an unterminated string", error);
    }

    // A number or literal, kept as written.
    bool scalar(std::string* out, std::string* error) {
        skipBlanks();
        const size_t start = pos_;
        while (pos_ < s_.size() &&
               (std::isalnum(static_cast<unsigned char>(s_[pos_])) || std::strchr("+-.", s_[pos_])))
            ++pos_;
        *out = s_.substr(start, pos_ - start);
        if (*out == "true" || *out == "false" || *out == "null")
            return true;
        if (!isNumber(*out))
            return fail("a value expected", error);
        return true;
    }

    // JSON's number grammar: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    static bool isNumber(const std::string& t) {
        size_t i = 0;
        auto digits = [&] {
            const size_t from = i;
            while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])))
                ++i;
            return i > from;
        };
        if (i < t.size() && t[i] == '-')
            ++i;
        if (i < t.size() && t[i] == '0')
            ++i;
        else if (!digits())
            return false;
        if (i < t.size() && t[i] == '.') {
            ++i;
            if (!digits())
                return false;
        }
        if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
            ++i;
            if (i < t.size() && (t[i] == '+' || t[i] == '-'))
                ++i;
            if (!digits())
                return false;
        }
        return i == t.size();
    }

    // Any value, at most `depth` levels deep.
    bool value(JsonNode* out, int depth, std::string* error) {
        if (depth <= 0)
            return fail("values nested too deep", error);
        const char next = peek();
        if (next == '"') {
            out->kind = JsonNode::String;
            return string(&out->text, error);
        }
        if (next == '[') {
            eat('[');
            out->kind = JsonNode::Array;
            if (eat(']'))
                return true;
            do {
                out->items.emplace_back();
                if (!value(&out->items.back(), depth - 1, error))
                    return false;
            } while (eat(','));
            return eat(']') || fail("',' or ']' expected", error);
        }
        if (next == '{') {
            eat('{');
            out->kind = JsonNode::Object;
            if (eat('}'))
                return true;
            do {
                std::string key;
                if (!string(&key, error))
                    return false;
                if (!eat(':'))
                    return fail("':' expected", error);
                out->members.emplace_back(std::move(key), JsonNode{});
                if (!value(&out->members.back().second, depth - 1, error))
                    return false;
            } while (eat(','));
            return eat('}') || fail("',' or '}' expected", error);
        }
        out->kind = JsonNode::Literal;
        if (!scalar(&out->text, error))
            return false;
        if (out->text == "null")
            out->kind = JsonNode::Null;
        return true;
    }

    bool fail(const char* what, std::string* error) {
        *error = std::string(what) + " at byte " + std::to_string(pos_);
        return false;
    }

private:
    bool hex4(unsigned* out) {
        if (pos_ + 4 > s_.size())
            return false;
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = s_[pos_++];
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= unsigned(c - 'A' + 10);
            else
                return false;
        }
        *out = v;
        return true;
    }
    static void utf8(unsigned cp, std::string* out) {
        if (cp < 0x80) {
            out->push_back(char(cp));
        } else if (cp < 0x800) {
            out->push_back(char(0xC0 | (cp >> 6)));
            out->push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out->push_back(char(0xE0 | (cp >> 12)));
            out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out->push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out->push_back(char(0xF0 | (cp >> 18)));
            out->push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out->push_back(char(0x80 | (cp & 0x3F)));
        }
    }

    const std::string& s_;
    size_t pos_ = 0;
};

} // namespace

JsonNode JsonNode::string(const std::string& text) {
    return JsonNode{String, text, {}, {}};
}

JsonNode JsonNode::number(long long value) {
    return JsonNode{Literal, std::to_string(value), {}, {}};
}

JsonNode JsonNode::boolean(bool value) {
    return JsonNode{Literal, value ? "true" : "false", {}, {}};
}

JsonNode& JsonNode::add(const std::string& key, JsonNode value) {
    members.emplace_back(key, std::move(value));
    return *this;
}

JsonNode& JsonNode::push(JsonNode value) {
    items.push_back(std::move(value));
    return *this;
}

const JsonNode* JsonNode::member(const std::string& key) const {
    for (const auto& m : members)
        if (m.first == key)
            return &m.second;
    return nullptr;
}

bool parseJson(const std::string& json, JsonNode* out, std::string* error) {
    *out = JsonNode{};
    Reader in(json);
    if (!in.value(out, maxJsonDepth, error))
        return false;
    if (!in.atEnd())
        return in.fail("text after the value", error);
    return true;
}

namespace {

void write(const JsonNode& node, std::string& out) {
    switch (node.kind) {
    case JsonNode::Null:
        out += "null";
        break;
    case JsonNode::Literal:
        out += node.text;
        break;
    case JsonNode::String:
        appendJsonString(out, node.text);
        break;
    case JsonNode::Array:
        out += '[';
        for (size_t i = 0; i < node.items.size(); ++i) {
            if (i)
                out += ',';
            write(node.items[i], out);
        }
        out += ']';
        break;
    case JsonNode::Object:
        out += '{';
        for (size_t i = 0; i < node.members.size(); ++i) {
            if (i)
                out += ',';
            appendJsonString(out, node.members[i].first);
            out += ':';
            write(node.members[i].second, out);
        }
        out += '}';
        break;
    }
}

} // namespace

std::string writeJson(const JsonNode& node) {
    std::string out;
    write(node, out);
    return out;
}

bool parseFlatObject(const std::string& json, std::map<std::string, JsonMember>* members,
                     std::string* error) {
    members->clear();
    Reader in(json);
    if (!in.eat('{'))
        return in.fail("an object expected", error);
    if (!in.eat('}')) {
        do {
            std::string key;
            if (!in.string(&key, error))
                return false;
            if (!in.eat(':'))
                return in.fail("':' expected", error);
            JsonMember m;
            const char next = in.peek();
            if (next == '{' || next == '[')
                return in.fail("a nested value", error);
            m.isString = next == '"';
            if (!(m.isString ? in.string(&m.text, error) : in.scalar(&m.text, error)))
                return false;
            if (!members->emplace(key, m).second)
                return in.fail(("a second member \"" + key + "\"").c_str(), error);
        } while (in.eat(','));
        if (!in.eat('}'))
            return in.fail("',' or '}' expected", error);
    }
    if (!in.atEnd())
        return in.fail("text after the object", error);
    return true;
}

} // namespace sim

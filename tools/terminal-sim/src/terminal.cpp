/*
 * Holds the simulated terminals: each one's ordered reported keys, its "@" settings and the
 * address it binds. Fleets come either from the built-in key template or from a fleet file.
 * Generation merges overrides and removals into a template, picks consecutive IPv4 addresses and
 * expands the "{...}" placeholders per terminal. loadFleet first collects every section line by
 * line, then turns the sections into terminals in file order.
 */
#include "terminal.h"

#include <arpa/inet.h>
#include <cstdio>
#include <sstream>

namespace sim {

// Linear search keeps the keys in the order they are reported. The pointer stays valid only until
// the next change to `keys`.
const std::string* Terminal::get(const std::string& key) const {
    for (const auto& kv : keys)
        if (kv.first == key)
            return &kv.second;
    return nullptr;
}

// An existing key keeps its position and only its value changes. A new key goes to the end, so a
// report lists keys in the order they were first set.
void Terminal::set(const std::string& key, const std::string& value) {
    for (auto& kv : keys) {
        if (kv.first == key) {
            kv.second = value;
            return;
        }
    }
    keys.emplace_back(key, value);
}

// Removes only the first matching entry and does nothing when the key is absent.
void Terminal::unset(const std::string& key) {
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        if (it->first == key) {
            keys.erase(it);
            return;
        }
    }
}

// "@app" can repeat in `settings`; this returns the first occurrence only.
const std::string* Terminal::setting(const std::string& key) const {
    for (const auto& kv : settings)
        if (kv.first == key)
            return &kv.second;
    return nullptr;
}

bool isTerminalSetting(const std::string& key) {
    for (const char* known :
         {"@arch", "@type", "@password", "@app", "@update-source", "@fetch", "@stall-at", "@mute"})
        if (key == known)
            return true;
    return false;
}

// Built once on first call and shared, so callers copy it before changing anything.
const KeyValues& defaultTemplate() {
    static const KeyValues keys = {
        {"DEV_ID", "SIM{n:5}"},
        {"DEV_SERIAL", "SN{n:8}"},
        {"HW_ADDR", "02:00:00:{hw}"},
        {"PROTO", "static"},
        {"ADDRESS", "{ip}"},
        {"NETMASK", "255.255.0.0"},
        {"GATEWAY", "{net}.254"},
        {"AI_VOLUME", "5"},
        {"AO_VOLUME", "7"},
        {"BOOT_SOUND", "1"},
        {"DEV_NAME", "sim-{n}"},
        {"VV", "3.1.0"},
        {"AV", "2.4.0607"},
        {"AN", "aoip"},
        {"WIFI_NAME", ""},
        {"WIFI_PWD", ""},
        {"F", "aoip.p"},
        {"INPUT_DB_UPPER_BOUND", "14"},
        {"OUTPUT_DB_UPPER_BOUND", "0"},
        {"REBOOT_AT", "03:00"},
        {"REBOOT_ENABLE", "0"},
        {"PPPD_MODULE_RECOGNITION", "0"},
        {"FILESYSTEM_MESSAGE", "ok"},
        {"ICCID", "8986{n:16}"},
        {"bcast-client/server.ip", "10.77.0.1"},
        {"bcast-client/server.port", "8000"},
        {"message", "ok"},
    };
    return keys;
}

std::string expand(const std::string& text, int index, const std::string& ip) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        // A '{' with no later '}' goes down the literal path, so the rest of the text is copied
        // unchanged.
        const size_t close = text[i] == '{' ? text.find('}', i) : std::string::npos;
        if (close == std::string::npos) {
            out += text[i++];
            continue;
        }
        // The word is the text between the braces. Nested braces are not recognised, because the
        // first '}' ends the word.
        const std::string word = text.substr(i + 1, close - i - 1);
        i = close + 1;
        char buf[64];
        if (word == "n") {
            out += std::to_string(index + 1);
        } else if (word.rfind("n:", 0) == 0) {
            // The width comes from atoi on the text after "n:", so "{n:x}" gives width 0 and no
            // padding.
            std::snprintf(buf, sizeof buf, "%0*d", std::atoi(word.c_str() + 2), index + 1);
            out += buf;
        } else if (word == "ip") {
            out += ip;
        } else if (word == "net") {
            // Cuts at the last dot, so for an IPv4 address this is the first three octets. With no
            // dot, rfind returns npos and the whole address is kept.
            out += ip.substr(0, ip.rfind('.'));
        } else if (word == "hw") {
            // The 1-based number is spread over three hex bytes, high byte first. Terminal 300
            // (index 299) gives "00:01:2c". Numbers above 0xFFFFFF wrap.
            std::snprintf(buf, sizeof buf, "%02x:%02x:%02x", ((index + 1) >> 16) & 0xFF,
                          ((index + 1) >> 8) & 0xFF, (index + 1) & 0xFF);
            out += buf;
        } else if (word.find('|') != std::string::npos) {
            std::vector<std::string> alternatives;
            std::stringstream ss(word);
            std::string alt;
            while (std::getline(ss, alt, '|'))
                alternatives.push_back(alt);
            // getline drops a trailing empty field, so it is added back here. "{a|b|}" thus has
            // three alternatives, and index 4 picks 4 % 3 = 1, which is "b".
            if (word.back() == '|')
                alternatives.push_back("");
            out += alternatives[size_t(index) % alternatives.size()];
        } else {
            // Unknown placeholders are kept with their braces, so a literal "{x}" in a value
            // survives expansion.
            out += "{" + word + "}";
        }
    }
    return out;
}

// Returns false only when `first` is not a dotted IPv4 address; `out` is then left alone. Zero
// steps gives `first` back unchanged, even if it ends in .0 or .255.
bool nextAddress(const std::string& first, int steps, std::string* out) {
    in_addr a{};
    if (inet_pton(AF_INET, first.c_str(), &a) != 1)
        return false;
    uint32_t v = ntohl(a.s_addr);
    for (int i = 0; i < steps; ++i) {
        do {
            ++v;
        } while ((v & 0xFF) == 0 || (v & 0xFF) == 0xFF);
    }
    a.s_addr = htonl(v);
    char buf[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &a, buf, sizeof buf);
    *out = buf;
    return true;
}

namespace {

// Both the keys and the settings of a generated terminal pass through expand, and the generated
// address also becomes the bind address.
Terminal fromTemplate(const KeyValues& tmpl, const KeyValues& settings, int index,
                      const std::string& ip) {
    Terminal t;
    t.bind = ip;
    for (const auto& kv : tmpl)
        t.keys.emplace_back(kv.first, expand(kv.second, index, ip));
    for (const auto& kv : settings)
        t.settings.emplace_back(kv.first, expand(kv.second, index, ip));
    return t;
}

// Terminal i gets the address i steps after `first`. Terminals made before a failure stay appended
// to the fleet.
bool generateFrom(const KeyValues& tmpl, const KeyValues& settings, int count,
                  const std::string& first, Fleet* fleet, std::string* error) {
    for (int i = 0; i < count; ++i) {
        std::string ip;
        // Every iteration parses `first` again, so a bad address fails on the first terminal,
        // before any is added.
        if (!nextAddress(first, i, &ip)) {
            *error = "not an IPv4 address: " + first;
            return false;
        }
        fleet->push_back(fromTemplate(tmpl, settings, i, ip));
    }
    return true;
}

// Overrides are applied first, then removals. A key that is both overridden and listed for removal
// therefore ends up removed.
KeyValues merged(const KeyValues& base, const KeyValues& overrides,
                 const std::vector<std::string>& remove) {
    Terminal t;
    // A scratch Terminal is used only to reuse set's replace-in-place and unset's remove-first
    // rules on a plain list.
    t.keys = base;
    for (const auto& kv : overrides)
        t.set(kv.first, kv.second);
    for (const auto& key : remove)
        t.unset(key);
    return t.keys;
}

// Strips spaces, tabs and carriage returns at both ends, so CRLF files parse like LF files. A line
// of only those characters becomes empty.
std::string trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return "";
    const size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

} // namespace

// Always starts from the built-in template. `settings` go straight to the terminals without
// merging and are expanded per terminal.
bool generate(int count, const std::string& first, const KeyValues& overrides,
              const std::vector<std::string>& remove, Fleet* fleet, std::string* error,
              const KeyValues& settings) {
    return generateFrom(merged(defaultTemplate(), overrides, remove), settings, count, first, fleet,
                        error);
}

// Parsing collects every section before any terminal is built. A syntax error anywhere therefore
// adds nothing, while a section error in the second pass leaves the terminals of earlier sections
// already appended.
bool loadFleet(const std::string& text, Fleet* fleet, std::string* error) {
    struct Section {
        bool generator = false;
        int count = 0;
        std::string first;
        std::string bind;
        KeyValues keys;
        KeyValues settings;
        std::vector<std::string> remove;
        int line = 0;
    };
    std::vector<Section> sections;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    // Line numbers count every line read, including blanks and comments, so error positions match
    // the file.
    while (std::getline(in, line)) {
        ++number;
        const std::string l = trim(line);
        if (l.empty() || l[0] == '#')
            continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        if (l == "[terminal]" || l == "[generate]") {
            sections.push_back(Section{});
            sections.back().generator = l == "[generate]";
            // A [generate] section starts from the default template and a [terminal] section
            // starts empty; "@defaults" can switch either.
            if (sections.back().generator)
                sections.back().keys = defaultTemplate();
            sections.back().line = number;
            continue;
        }
        // Key lines before the first section header are an error, not a global default.
        if (sections.empty()) {
            *error = where + "expected [terminal] or [generate] first";
            return false;
        }
        Section& s = sections.back();
        const size_t eq = l.find('=');
        if (eq == std::string::npos) {
            *error = where + "expected KEY = VALUE";
            return false;
        }
        const std::string key = trim(l.substr(0, eq));
        const std::string value = trim(l.substr(eq + 1));
        // Directives are checked in order: the fixed section directives first, then the update
        // settings, and only then an error for any other "@" key. "@defaults" replaces all keys
        // collected so far in the section, while "@unset" removals apply at the end, after every
        // key line.
        if (key == "@bind")
            s.bind = value;
        else if (key == "@count")
            s.count = std::atoi(value.c_str());
        else if (key == "@first")
            s.first = value;
        else if (key == "@defaults")
            s.keys = value == "yes" ? defaultTemplate() : KeyValues{};
        else if (key == "@unset")
            s.remove.push_back(value);
        else if (isTerminalSetting(key))
            s.settings.emplace_back(key, value);
        else if (!key.empty() && key[0] == '@') {
            *error = where + "unknown directive " + key;
            return false;
        } else {
            // A repeated key changes its value in place, so the key keeps the position of its
            // first line.
            Terminal t;
            t.keys = s.keys;
            t.set(key, value);
            s.keys = t.keys;
        }
    }
    for (const Section& s : sections) {
        const std::string where = "section at line " + std::to_string(s.line) + ": ";
        if (s.generator) {
            // atoi turns a non-numeric "@count" into 0, which this check refuses.
            if (s.count <= 0 || s.first.empty()) {
                *error = where + "[generate] needs @count and @first";
                return false;
            }
            // Removals are applied to the section's template before expansion, and each terminal's
            // settings are expanded like its keys.
            if (!generateFrom(merged(s.keys, {}, s.remove), s.settings, s.count, s.first, fleet,
                              error))
                return false;
            continue;
        }
        // Settings of a [terminal] section are copied unexpanded; only generated terminals get
        // template expansion.
        Terminal t;
        t.keys = merged(s.keys, {}, s.remove);
        t.settings = s.settings;
        t.bind = s.bind;
        // The bind address falls back to the ADDRESS key, read after the "@unset" removals.
        if (t.bind.empty() && t.get("ADDRESS"))
            t.bind = *t.get("ADDRESS");
        if (t.bind.empty()) {
            *error = where + "a terminal needs @bind or ADDRESS";
            return false;
        }
        fleet->push_back(t);
    }
    return true;
}

} // namespace sim

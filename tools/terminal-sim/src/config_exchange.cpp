/*
 * Serves a terminal's configuration as named JSON sections through export and import requests.
 * Each terminal's sections are built once from its keys, on first use, and then kept in a map
 * keyed by the terminal's address, so imports change what later exports hand out. exportInfo turns
 * the true flags into section names and returns the held sections with those names. importInfo
 * checks the whole body before it replaces or appends any section.
 */
#include "config_exchange.h"

#include <cstdlib>

namespace sim {

namespace {

// Export flags and the sections each one hands out.
const std::vector<std::pair<const char*, std::vector<const char*>>>& exportFlags() {
    // Each flag names the sections it adds to an export, and export_daemon adds two. Request
    // members not listed here are ignored by exportInfo.
    static const std::vector<std::pair<const char*, std::vector<const char*>>> flags = {
        {"export_daemon", {"daemon_config", "daemon_app"}},
        {"export_net_manage", {"net_manage"}},
        {"export_pelzo", {"pelzo"}},
        {"export_dev_conf", {"dev_conf"}},
        {"export_gpio_definition", {"gpio_info"}},
    };
    return flags;
}

// Gives the key's text, or otherwise when the key is missing or empty. A missing key with no
// otherwise gives an empty string.
std::string key(const Terminal& t, const char* name, const std::string& otherwise = {}) {
    const std::string* v = t.get(name);
    return v && !v->empty() ? *v : otherwise;
}

// A member from one of the terminal's numeric keys, left out when the key holds no number.
void addNumber(JsonNode& item, const char* member, const Terminal& t, const char* name) {
    const std::string text = key(t, name);
    char* end = nullptr;
    // strtoll must use up the whole text: "40" adds 40, while "40dB" or an empty or missing key
    // adds nothing, so the member is left out rather than set to zero.
    const long long n = std::strtoll(text.c_str(), &end, 10);
    if (!text.empty() && *end == '\0')
        item.add(member, JsonNode::number(n));
}

// exportInfo and importInfo find sections by this source text.
JsonNode section(const char* source, JsonNode items) {
    return JsonNode::object()
        .add("source", JsonNode::string(source))
        .add("value", std::move(items));
}

bool hasFeature(const Terminal& t, const std::string& feature) {
    // The commas around both the list and the feature make only whole entries match. With F
    // "a,aoip.x" the search for ",aoip.x," succeeds, but with F "aoip.xy" it fails.
    const std::string list = "," + key(t, "F") + ",";
    return list.find("," + feature + ",") != std::string::npos;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "" : ",") + n;
    // An empty list gives "(none)", so the log line still names something when no section was
    // handled.
    return out.empty() ? "(none)" : out;
}

} // namespace

std::vector<JsonNode> ConfigExchange::initialSections(const Terminal& t) {
    using N = JsonNode;
    // Sections are pushed in the order exports hand them out: daemon_config, daemon_app, pelzo,
    // net_manage, dev_conf, gpio_info.
    std::vector<JsonNode> out;
    out.push_back(
        section("daemon_config", N::array()
                                     .push(N::object()
                                               .add("name", N::string("log"))
                                               .add("key", N::string("log_level"))
                                               .add("value", N::string("info"))
                                               .add("description", N::string("daemon log level"))
                                               .add("type", N::string("string"))
                                               .add("log_level", N::string("info")))
                                     .push(N::object()
                                               .add("name", N::string("update"))
                                               .add("key", N::string("update_server"))
                                               .add("value", N::string(key(t, "GATEWAY")))
                                               .add("type", N::string("string")))));
    // The speech app is enabled only when the terminal's F list holds the entry aoip.x.
    out.push_back(section(
        "daemon_app",
        N::array()
            .push(N::object().add("name", N::string("pelzo")).add("enable", N::boolean(true)))
            .push(N::object()
                      .add("name", N::string("speech"))
                      .add("enable", N::boolean(hasFeature(t, "aoip.x"))))));
    JsonNode pelzo = N::object()
                         .add("name", N::string("pelzo"))
                         .add("key", N::string("password"))
                         .add("value", N::string("574213"));
    // The volumes appear only when AI_VOLUME and AO_VOLUME hold whole numbers. boot_sound is true
    // only for the exact text "1".
    addNumber(pelzo, "ai_volume", t, "AI_VOLUME");
    addNumber(pelzo, "ao_volume", t, "AO_VOLUME");
    pelzo.add("boot_sound", N::boolean(key(t, "BOOT_SOUND") == "1"));
    out.push_back(section("pelzo", N::array().push(std::move(pelzo))));
    // eth0's address falls back to the terminal's bind address when ADDRESS is missing or empty.
    out.push_back(
        section("net_manage", N::array()
                                  .push(N::object()
                                            .add("name", N::string("eth0"))
                                            .add("net_manager_wifi", N::number(0))
                                            .add("net_manage_4g", N::number(0))
                                            .add("net_manage_4g_rndis", N::number(0))
                                            .add("net_manage_bridge", N::number(0))
                                            .add("apn", N::string(""))
                                            .add("address", N::string(key(t, "ADDRESS", t.bind))))
                                  .push(N::object()
                                            .add("name", N::string("wifi"))
                                            .add("ssid", N::string(key(t, "WIFI_NAME")))
                                            .add("psk", N::string(key(t, "WIFI_PWD")))
                                            .add("auto_conn", N::number(1)))));
    JsonNode device = N::object()
                          .add("name", N::string(key(t, "DEV_NAME")))
                          .add("key", N::string("dev_name"))
                          .add("value", N::string(key(t, "DEV_NAME")))
                          .add("type", N::string("string"));
    out.push_back(section("dev_conf", N::array().push(std::move(device))));
    out.push_back(section("gpio_info", N::array()
                                           .push(N::object()
                                                     .add("name", N::string("gpio_in_1"))
                                                     .add("type", N::string("in"))
                                                     .add("enable", N::boolean(true))
                                                     .add("num", N::number(1))
                                                     .add("default_value", N::number(0)))
                                           .push(N::object()
                                                     .add("name", N::string("gpio_out_1"))
                                                     .add("description", N::string("relay"))
                                                     .add("type", N::string("out"))
                                                     .add("enable", N::boolean(false))
                                                     .add("num", N::number(2))
                                                     .add("default_value", N::number(1)))));
    return out;
}

const std::vector<JsonNode>& ConfigExchange::sections(const Terminal& terminal) {
    // The key is the terminal's address, so the same Terminal object must be passed each time to
    // see its imported changes.
    auto it = sections_.find(&terminal);
    if (it == sections_.end())
        it = sections_.emplace(&terminal, initialSections(terminal)).first;
    return it->second;
}

HttpService::Response ConfigExchange::refuse(const Terminal& terminal, int status,
                                             const std::string& reason) {
    printLine("config " + terminal.bind + " refused: " + reason);
    // The reason goes both to the printed line and into the error body, and status is used as the
    // HTTP status.
    return {status, HttpService::errorBody(status, reason.c_str())};
}

HttpService::Response ConfigExchange::exportInfo(const Terminal& terminal,
                                                 const std::string& body) {
    JsonNode request;
    std::string error;
    if (!parseJson(body, &request, &error))
        return refuse(terminal, 400, "bad json: " + error);
    if (request.kind != JsonNode::Object)
        return refuse(terminal, 400, "an object expected");
    std::vector<std::string> wanted;
    // Every listed flag is checked before anything is answered. A present flag that is not a
    // boolean refuses the whole request with 400, and an absent or false flag adds nothing.
    for (const auto& flag : exportFlags()) {
        const JsonNode* value = request.member(flag.first);
        if (value && !value->isBool())
            return refuse(terminal, 400,
                          std::string("\"") + flag.first + "\" must be true or false");
        if (value && value->isTrue())
            wanted.insert(wanted.end(), flag.second.begin(), flag.second.end());
    }
    // The refusal is checked only after the body has been checked, so a malformed request still
    // gets 400. A refused export answers HTTP 200 with a body that carries code 500 and the
    // refusal text.
    const std::string* refusal = terminal.setting("@export-refusal");
    if (refusal && !refusal->empty()) {
        printLine("config " + terminal.bind + " refused: " + *refusal);
        return {200, HttpService::errorBody(500, refusal->c_str())};
    }
    JsonNode data = JsonNode::array();
    std::vector<std::string> names;
    // The output follows the held sections' order, not the flags' order: export_gpio_definition
    // together with export_daemon gives daemon_config, daemon_app, gpio_info. A section without a
    // source gets an empty name, which no flag asks for.
    for (const JsonNode& s : sections(terminal)) {
        const JsonNode* source = s.member("source");
        const std::string name = source ? source->text : std::string();
        for (const std::string& w : wanted)
            if (w == name) {
                data.push(s);
                names.push_back(name);
                break;
            }
    }
    printLine("config " + terminal.bind + " exported " + joined(names));
    JsonNode answer = JsonNode::object()
                          .add("code", JsonNode::number(200))
                          .add("message", JsonNode::string("success"))
                          .add("data", std::move(data));
    return {200, writeJson(answer)};
}

HttpService::Response ConfigExchange::importInfo(const Terminal& terminal,
                                                 const std::string& body) {
    JsonNode request;
    std::string error;
    if (!parseJson(body, &request, &error))
        return refuse(terminal, 400, "bad json: " + error);
    const JsonNode* info = request.kind == JsonNode::Object ? request.member("info") : nullptr;
    if (!info || info->kind != JsonNode::Array)
        return refuse(terminal, 400, "\"info\" must be an array");
    // Every section is checked before any is stored, so one bad section refuses the whole import
    // and leaves the held sections as they were.
    for (const JsonNode& s : info->items) {
        const JsonNode* source = s.kind == JsonNode::Object ? s.member("source") : nullptr;
        const JsonNode* value = s.kind == JsonNode::Object ? s.member("value") : nullptr;
        if (!source || source->kind != JsonNode::String || !value || value->kind != JsonNode::Array)
            return refuse(terminal, 400, "a section needs a \"source\" text and a \"value\" array");
    }
    // The initial sections are created first, so an import replaces or extends them instead of
    // becoming the terminal's only sections.
    sections(terminal);
    std::vector<JsonNode>& held = sections_[&terminal];
    std::vector<std::string> names;
    // Two sections with the same name in one import are both taken: the first is stored, then the
    // second replaces it, and names lists both.
    for (const JsonNode& s : info->items) {
        const std::string name = s.member("source")->text;
        names.push_back(name);
        bool replaced = false;
        for (JsonNode& h : held) {
            const JsonNode* source = h.member("source");
            if (source && source->text == name) {
                h = s;
                replaced = true;
                break;
            }
        }
        // A name the terminal does not hold yet is appended, and later exports return it only if
        // some flag asks for that name.
        if (!replaced)
            held.push_back(s);
    }
    // The raw body is logged on one line. An empty info array logs "(none)" and still answers
    // success.
    printLine("config " + terminal.bind + " imported " + joined(names) + " body=" + oneLine(body));
    return {200, HttpService::errorBody(200, "import success")};
}

} // namespace sim

/*
 * Answers the datagram service's configuration requests from a fixed table that says, for each
 * request code, which keys a terminal takes and which it reports back. install registers a scan
 * handler and one handler per table code. Both kinds of handler check a per-terminal silence
 * deadline, which a 0x08 request or silenceFor sets and which the clock ends.
 */
#include "config_service.h"

#include <chrono>
#include <vector>

namespace sim {

namespace {

// What one configuration request does to a terminal.
struct Command {
    uint8_t code;
    std::vector<std::string> applied; // keys taken from the request; "*": any key
    std::vector<std::string> replied; // keys answered with their new values
    const char* message;              // the reply's "message", or null for none
};

// The codes in the table are distinct, so answer finds at most one entry per request.
const std::vector<Command>& commands() {
    static const std::vector<Command> list = {
        {0x02,
         {"PROTO", "ADDRESS", "NETMASK", "GATEWAY"},
         {"PROTO", "ADDRESS", "NETMASK", "GATEWAY"},
         "network config applied"},
        // Server keys differ by device type: the terminal takes whatever it is sent.
        {0x04, {"*"}, {"*"}, "app config applied"},
        {0x06, {}, {}, "sound played"},
        {0x08, {}, {"DEV_NAME"}, nullptr},
        {0x0A, {"AI_VOLUME", "AO_VOLUME"}, {"AI_VOLUME", "AO_VOLUME"}, "volume applied"},
        {0x0C, {"BOOT_SOUND"}, {}, "boot sound applied"},
        {0x0E, {"DEV_NAME"}, {"DEV_NAME"}, nullptr},
        {0x12, {"WIFI_NAME", "WIFI_PWD"}, {"WIFI_NAME", "WIFI_PWD"}, "wifi connecting"},
        {0x16,
         {"INPUT_DB_UPPER_BOUND", "OUTPUT_DB_UPPER_BOUND"},
         {"INPUT_DB_UPPER_BOUND", "OUTPUT_DB_UPPER_BOUND"},
         "db upper bound applied"},
        {0x18,
         {"REBOOT_AT", "REBOOT_ENABLE"},
         {"REBOOT_AT", "REBOOT_ENABLE"},
         "reboot schedule applied"},
        {0x22, {}, {"FILESYSTEM_MESSAGE"}, nullptr},
    };
    return list;
}

bool addressedTo(const Terminal& t, const Datagram& request) {
    const std::string* hw = t.get("HW_ADDR");
    const std::string* id = t.get("DEV_ID");
    // This also guarantees that DEV_ID exists when answer puts it in the reply.
    return hw && id && !id->empty() && request.targetHwAddr == *hw && request.targetDevId == *id;
}

} // namespace

ConfigRequests::ConfigRequests(int rebootSilenceMs)
    : silenceMs_(rebootSilenceMs), clock_([] {
          return int64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count());
      }) {}

void ConfigRequests::install(DatagramService& service) {
    service.handle(0x00, [this](Terminal& t, const Datagram& request, Datagram* reply) {
        return !silent(t) && DatagramService::answerScan(t, request, reply);
    });
    for (const Command& c : commands())
        service.handle(c.code, [this](Terminal& t, const Datagram& request, Datagram* reply) {
            return answer(t, request, reply);
        });
}

bool ConfigRequests::silent(const Terminal& t) const {
    auto it = silentUntil_.find(&t);
    // Silence ends once the clock reaches the deadline: with a deadline of 5000, a request at 4999
    // is dropped and one at 5000 is answered.
    return it != silentUntil_.end() && clock_() < it->second;
}

void ConfigRequests::silenceFor(const Terminal& t, int ms) {
    silentUntil_[&t] = clock_() + ms;
}

bool ConfigRequests::answer(Terminal& t, const Datagram& request, Datagram* reply) {
    if (silent(t) || !addressedTo(t, request))
        return false;
    const Command* command = nullptr;
    for (const Command& c : commands())
        if (c.code == request.code)
            command = &c;
    if (!command)
        return false;

    std::vector<std::string> touched;
    // Pairs with empty keys are skipped, and each pair is applied at most once. Keys not listed in
    // applied are ignored, unless applied holds "*".
    for (const auto& kv : request.pairs) {
        if (kv.first.empty())
            continue;
        for (const std::string& key : command->applied) {
            if (key == "*" || key == kv.first) {
                t.set(kv.first, kv.second);
                touched.push_back(kv.first);
                break;
            }
        }
    }

    // Worked case: 0x0A with AI_VOLUME=40 and FOO=1 stores only AI_VOLUME. It replies 0x0B with
    // DEV_ID, AI_VOLUME=40, AO_VOLUME as held (empty if never set) and "volume applied".
    reply->code = uint8_t(request.code + 1);
    reply->pairs.clear();
    reply->pairs.emplace_back("DEV_ID", *t.get("DEV_ID"));
    for (const std::string& key : command->replied) {
        // "*" echoes exactly the keys this request set, in request order, repeats included.
        if (key == "*") {
            for (const std::string& k : touched)
                reply->pairs.emplace_back(k, *t.get(k));
            continue;
        }
        const std::string* value = t.get(key);
        if (key == "FILESYSTEM_MESSAGE" && (!value || value->empty()))
            reply->pairs.emplace_back(key, "ok");
        else
            reply->pairs.emplace_back(key, value ? *value : std::string());
    }
    if (command->message)
        reply->pairs.emplace_back("message", command->message);
    // The silence starts only after the reply is built, so the 0x08 request itself is still
    // answered.
    if (request.code == 0x08)
        silentUntil_[&t] = clock_() + silenceMs_;
    return true;
}

} // namespace sim

/*
 * Serves the REST port of each simulated terminal. Update paths go to that terminal's UpdateAgent,
 * and a terminal whose agent is silent answers nothing. Otherwise only GET "/rest/device_info" is
 * answered, with fixed storage, power and network figures around the terminal's own keys.
 */
#include "rest_service.h"

#include "json_text.h"

namespace sim {

namespace {

// Reads a key and falls back to `otherwise` both when the key is missing and when its value is
// empty.
std::string value(const Terminal& t, const char* key, const std::string& otherwise = {}) {
    const std::string* v = t.get(key);
    return v && !v->empty() ? *v : otherwise;
}

} // namespace

std::string RestService::deviceInfoJson(const Terminal& t) {
    JsonObject body;
    if (const std::string* id = t.get("DEV_ID"))
        body.text("device_id", *id);
    // The storage figures are constants that add up: 1 GiB used plus 3 GiB free make the 4 GiB
    // total. dns0 repeats the gateway.
    body.number("total", 4LL * 1024 * 1024 * 1024)
        .number("used", 1LL * 1024 * 1024 * 1024)
        .number("free", 3LL * 1024 * 1024 * 1024)
        .text("wifi_ip", "")
        .text("mobile_ip", "")
        .number("battery_val", 0)
        .number("battery_percent", 100)
        .number("route_dev_type", 0)
        .text("route_dev_name", "eth0")
        .number("net_connect_status", 1)
        .text("gateway", value(t, "GATEWAY"))
        .text("dns0", value(t, "GATEWAY"))
        .text("dns1", "")
        .text("eth_ip", value(t, "ADDRESS", t.bind))
        .text("station_id", "")
        .text("port_id", "");
    // The device fields are built first as their own object and then embedded unquoted as "value"
    // inside the code/message envelope.
    return JsonObject()
        .number("code", 200)
        .text("message", "success")
        .raw("value", body.str())
        .str();
}

HttpService::Response RestService::handle(Terminal& terminal, const Request& request) {
    if (agents_) {
        // Update paths create the agent on first use through of(). Every other path only looks one
        // up with find(), so a terminal never contacted on an update path has no agent and is
        // never silent.
        if (UpdateAgent::isUpdatePath(request.path))
            return agents_->of(terminal).handle(request);
        UpdateAgent* agent = agents_->find(terminal);
        if (agent && agent->silent()) {
            Response quiet;
            quiet.silent = true;
            return quiet;
        }
    }
    // The path is checked before the method, so a POST to an unknown path gets 404, not 405.
    if (request.path != "/rest/device_info")
        return {404, errorBody(404, "not found")};
    if (request.method != "GET")
        return {405, errorBody(405, "method not allowed")};
    return {200, deviceInfoJson(terminal)};
}

} // namespace sim

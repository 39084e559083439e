#pragma once

#include "http_service.h"
#include "json_text.h"

#include <map>
#include <string>
#include <vector>

namespace sim {

// A terminal's configuration as sections, on its REST interface:
//
// POST "/v1/export_info" with flags {"export_daemon", "export_net_manage", "export_pelzo",
// "export_dev_conf", "export_gpio_definition"} answers {"code":200,"message":"success",
// "data":[{"source":NAME,"value":[{...},...]},...]} with the sections the true flags ask
// for, in the terminal's order: export_daemon gives "daemon_config" and "daemon_app",
// the others "net_manage", "pelzo", "dev_conf" and "gpio_info".
//
// POST "/v1/import_info" with {"info":[section,...]} keeps every section received (one of
// the same name is replaced, a new name is added at the end) and answers
// {"code":200,"message":"import success"}; later exports hand them out as received.
//
// A terminal starts with sections made from its keys. One with an export refusal answers
// exports with {"code":500,"message":<refusal>}. A body that is not the expected object
// answers HTTP 400. Each request prints one line before it is answered:
//
//     config ADDR exported daemon_config,gpio_info
//     config ADDR imported daemon_config,gpio_info body={...}
//     config ADDR refused: REASON
class ConfigExchange {
public:
    HttpService::Response exportInfo(const Terminal& terminal, const std::string& body);
    HttpService::Response importInfo(const Terminal& terminal, const std::string& body);

    // The sections a terminal holds now.
    const std::vector<JsonNode>& sections(const Terminal& terminal);
    // The sections a terminal starts with, made from its keys.
    static std::vector<JsonNode> initialSections(const Terminal& terminal);

private:
    HttpService::Response refuse(const Terminal& terminal, int status, const std::string& reason);

    std::map<const Terminal*, std::vector<JsonNode>> sections_;
};

} // namespace sim

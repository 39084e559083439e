/*
 * Locates the demo site's files under TESMO_SOURCE_DIR/scripts, or ./scripts when that variable is
 * unset, and answers questions about its terminals. simulatorArgv and terminals reopen their file
 * on each call; the other helpers only read a terminal already loaded.
 */
#include "demo_site.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace demo_site {

std::string scriptsDir() {
    const char* top = std::getenv("TESMO_SOURCE_DIR");
    return std::string(top ? top : ".") + "/scripts";
}

std::vector<std::string> simulatorArgv(const std::string& program) {
    std::vector<std::string> argv = {program};
    std::ifstream in(scriptsDir() + "/demo-fleet.args");
    std::string word;
    bool path = false;
    while (in >> word) {
        // A word right after --fleet is a path: a relative one such as demo-site.fleet becomes
        // scriptsDir()/demo-site.fleet, an absolute one is kept, and all other words pass
        // unchanged.
        argv.push_back(path && word[0] != '/' ? scriptsDir() + "/" + word : word);
        path = word == "--fleet";
    }
    return argv;
}

sim::Fleet terminals(std::string* error) {
    std::ifstream in(scriptsDir() + "/demo-site.fleet");
    sim::Fleet fleet;
    if (!in) {
        *error = "cannot read " + scriptsDir() + "/demo-site.fleet";
        return fleet;
    }
    std::stringstream text;
    text << in.rdbuf();
    // A parse failure clears the partly filled fleet, so the caller gets all terminals or none.
    if (!sim::loadFleet(text.str(), &fleet, error))
        fleet.clear();
    return fleet;
}

std::string key(const sim::Terminal& t, const char* name) {
    const std::string* v = t.get(name);
    return v ? *v : std::string();
}

std::string setting(const sim::Terminal& t, const char* name, const std::string& otherwise) {
    const std::string* v = t.setting(name);
    return v && !v->empty() ? *v : otherwise;
}

std::vector<std::pair<std::string, std::string>> apps(const sim::Terminal& t) {
    std::vector<std::pair<std::string, std::string>> out;
    // An @app value is "name version", split at the first space, so "player 1.2 beta" gives
    // (player, "1.2 beta"); a value without a space is skipped.
    for (const auto& [k, v] : t.settings)
        if (k == "@app" && v.find(' ') != std::string::npos)
            out.emplace_back(v.substr(0, v.find(' ')), v.substr(v.find(' ') + 1));
    return out;
}

bool answersRestPromptly(const sim::Terminal& t) {
    // A missing or empty @answer-delay falls back to "0", and atoi also reads a non-number as 0;
    // the terminal must also report its bind address as ADDRESS.
    return std::atoi(setting(t, "@answer-delay", "0").c_str()) == 0 && key(t, "ADDRESS") == t.bind;
}

} // namespace demo_site

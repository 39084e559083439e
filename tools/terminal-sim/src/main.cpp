// terminal-sim: plays a fleet of Audio-over-IP terminals for tests and demos.
// Usage and the fleet file format: README.md beside this file.

#include "config_service.h"
#include "datagram_service.h"
#include "event_loop.h"
#include "pelzo_service.h"
#include "rest_service.h"
#include "speech_service.h"
#include "terminal.h"
#include "update_service.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/resource.h>

namespace {

// Printed on stdout for --help, and on stderr for an unknown option or an option missing its
// value.
const char usage[] =
    "usage: terminal-sim [options]\n"
    "  --fleet FILE          terminals described in FILE (repeatable)\n"
    "  --generate N          N terminals from the default template ...\n"
    "  --first IP            ... on consecutive addresses from IP\n"
    "  --set KEY=VALUE       override a template key (repeatable; {n} {n:W} {ip} {net} {a|b})\n"
    "  --unset KEY           leave a key out of generated terminals (repeatable)\n"
    "  --listen ADDR         also take broadcast requests arriving at ADDR (repeatable)\n"
    "  --port P              datagram port (default 7669)\n"
    "  --rest-port P         REST port (default 8080; 0: no REST interface)\n"
    "  --pelzo               also run the Pelzo service on UDP 21012 of every terminal\n"
    "  --pelzo-password P    the Pelzo terminals' password (default 574213)\n"
    "  --speech              also run the speech endpoint (POST /v1/speech) on TCP 80\n"
    "  --speech-port P       ... on TCP P instead\n"
    "  --speech-message TEXT the message of its answers (default \"success\")\n"
    "  --reboot-silence MS   silence after a reboot request (default 5000)\n"
    "  --reboot-delay MS     a terminal told to reboot over REST still answers this long\n"
    "                        before its silence (default 1000)\n"
    "  --app NAME=VERSION    generated terminals have app NAME installed at VERSION\n"
    "                        (repeatable; templates as for --set)\n";

// Reports on stderr and gives exit status 2, which main returns for every setup failure.
int fail(const std::string& message) {
    std::fprintf(stderr, "terminal-sim: %s\n", message.c_str());
    return 2;
}

// Every terminal holds a socket per service; lift the descriptor limit to its ceiling.
void raiseFileLimit() {
    // Raises only the soft limit, up to the hard ceiling. A failure is ignored, and the simulator
    // keeps the limit it has.
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
        r.rlim_cur = r.rlim_max;
        setrlimit(RLIMIT_NOFILE, &r);
    }
}

} // namespace

int main(int argc, char** argv) {
    sim::Fleet fleet;
    int generateCount = 0;
    std::string first;
    sim::KeyValues overrides;
    std::vector<std::string> unset;
    std::vector<std::string> listen;
    int port = 7669;
    int restPort = 8080;
    bool pelzo = false;
    std::string pelzoPassword = "574213";
    int speechPort = 0;
    std::string speechMessage = "success";
    int rebootSilenceMs = 5000;
    int rebootDelayMs = 1000;
    sim::KeyValues generatedSettings;
    std::string error;

    // Options are handled in order. Each --fleet file is read and loaded at once, while generation
    // runs after all options, so generated terminals come after those from files.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the next argument as the option's value. When none is left the option's test
        // fails and control falls through to the bad-option branch.
        auto value = [&](std::string* out) {
            if (i + 1 >= argc)
                return false;
            *out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        } else if (arg == "--fleet" && value(&v)) {
            std::ifstream in(v);
            if (!in)
                return fail("cannot read " + v);
            std::stringstream text;
            text << in.rdbuf();
            if (!sim::loadFleet(text.str(), &fleet, &error))
                return fail(v + ": " + error);
        } else if (arg == "--generate" && value(&v)) {
            // atoi yields 0 for text that is not a number. For --generate that means nothing is
            // generated, and for --rest-port or --speech-port it turns that service off.
            generateCount = std::atoi(v.c_str());
        } else if (arg == "--first" && value(&v)) {
            first = v;
        } else if (arg == "--set" && value(&v)) {
            const size_t eq = v.find('=');
            if (eq == std::string::npos)
                return fail("--set wants KEY=VALUE: " + v);
            overrides.emplace_back(v.substr(0, eq), v.substr(eq + 1));
        } else if (arg == "--unset" && value(&v)) {
            unset.push_back(v);
        } else if (arg == "--listen" && value(&v)) {
            listen.push_back(v);
        } else if (arg == "--port" && value(&v)) {
            port = std::atoi(v.c_str());
        } else if (arg == "--rest-port" && value(&v)) {
            restPort = std::atoi(v.c_str());
        } else if (arg == "--pelzo") {
            pelzo = true;
        } else if (arg == "--pelzo-password" && value(&v)) {
            // Giving a password also turns the service on.
            pelzo = true;
            pelzoPassword = v;
        } else if (arg == "--speech") {
            speechPort = 80;
        } else if (arg == "--speech-port" && value(&v)) {
            speechPort = std::atoi(v.c_str());
        } else if (arg == "--speech-message" && value(&v)) {
            speechMessage = v;
        } else if (arg == "--reboot-silence" && value(&v)) {
            rebootSilenceMs = std::atoi(v.c_str());
        } else if (arg == "--reboot-delay" && value(&v)) {
            rebootDelayMs = std::atoi(v.c_str());
        } else if (arg == "--app" && value(&v)) {
            const size_t eq = v.find('=');
            if (eq == std::string::npos)
                return fail("--app wants NAME=VERSION: " + v);
            // Each app becomes an "@app" setting with the value "NAME VERSION", applied to
            // generated terminals only.
            generatedSettings.emplace_back("@app", v.substr(0, eq) + " " + v.substr(eq + 1));
        } else {
            std::fputs(usage, stderr);
            return fail("bad option: " + arg);
        }
    }
    // Overrides, unset keys and app settings affect only generated terminals, which are numbered
    // on from the --first address.
    if (generateCount > 0) {
        if (first.empty())
            return fail("--generate needs --first");
        if (!sim::generate(generateCount, first, overrides, unset, &fleet, &error,
                           generatedSettings))
            return fail(error);
    }
    if (fleet.empty())
        return fail("no terminals (use --fleet or --generate)");

    // Ignored so that writing to a peer that has gone fails with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    raiseFileLimit();
    sim::EventLoop loop;
    std::vector<std::unique_ptr<sim::Service>> services;
    auto datagrams = std::make_unique<sim::DatagramService>(port, listen);
    // config is attached to the datagram service before the pointer moves into services. Moving
    // the unique_ptr moves ownership, not the object, so what was installed stays attached.
    sim::ConfigRequests config(rebootSilenceMs);
    config.install(*datagrams);
    services.push_back(std::move(datagrams));
    sim::UpdateOptions updateOptions;
    updateOptions.rebootDelayMs = rebootDelayMs;
    updateOptions.rebootSilenceMs = rebootSilenceMs;
    sim::UpdateAgents updates(updateOptions);
    // A reboot asked for over REST silences the datagram side too.
    updates.onReboot = [&config](const sim::Terminal& t, int delayMs, int silenceMs) {
        config.silenceFor(t, delayMs + silenceMs);
    };
    // config and updates are locals of main, referenced by services and callbacks, and they live
    // until loop.run returns.
    if (restPort > 0)
        services.push_back(std::make_unique<sim::RestService>(restPort, &updates));
    if (pelzo)
        services.push_back(std::make_unique<sim::PelzoService>(pelzoPassword));
    if (speechPort > 0)
        services.push_back(std::make_unique<sim::SpeechService>(speechPort, speechMessage));
    // Services start in the order they were added. The first failure ends main with that service's
    // name.
    for (auto& service : services)
        if (!service->start(loop, fleet, &error))
            return fail(std::string(service->name()) + ": " + error);

    // Flushed so that a process reading stdout sees the ready line before the loop blocks.
    std::printf("terminal-sim ready %zu terminals\n", fleet.size());
    std::fflush(stdout);
    // Exits with 0 when the loop ends normally and 1 when run reports failure.
    return loop.run() ? 0 : 1;
}

#pragma once

#include "http_service.h"
#include "murlo_client.h"
#include "terminal.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace sim {

// Timing of the update side, shared by the fleet.
struct UpdateOptions {
    int rebootDelayMs = 1000;   // a rebooting terminal still answers this long
    int rebootSilenceMs = 5000; // then answers nothing this long
    int checkWaitMs = 4000;     // check_update waits this long for the source's list
    int murloTimeoutMs = 3000;  // each wait for the file-transfer server
    size_t rangeBytes = 64 * 1024;
};

// The update daemon of one terminal, behind its REST interface: login with a session
// token, the update-source settings, check_update (the terminal's own file-transfer
// client fetches the source's list and downloads what is newer in the background;
// container payloads come over HTTP from the URL in the runner's trailer), list_apps,
// update_app and reboot (answered, then silent, then back with the new versions).
// REST requests arrive on the loop thread; downloads run on a thread of the terminal's
// own. Lines printed on stdout:
//   update ADDR set_kub_config server_ip=IP server_port=N
//   update ADDR check_update from IP:PORT: N apps listed      (or: failed: REASON)
//   update ADDR update_app NAME
//   update ADDR downloaded NAME VERSION N bytes               (or: download of NAME failed: ...)
//   update ADDR fetched URL N bytes in K requests
//   update ADDR reboot
//   update ADDR rebooted: NAME VERSION, ...
class UpdateAgent {
public:
    using Clock = std::function<int64_t()>; // monotonic milliseconds

    UpdateAgent(Terminal& terminal, const UpdateOptions& options);
    ~UpdateAgent();
    UpdateAgent(const UpdateAgent&) = delete;
    UpdateAgent& operator=(const UpdateAgent&) = delete;

    // Whether the path is one of the update calls.
    static bool isUpdatePath(const std::string& path);
    HttpService::Response handle(const HttpService::Request& request);
    // True while rebooting: nothing on this terminal answers.
    bool silent();
    // Called when a reboot request was answered: from delayMs on, silent for silenceMs.
    std::function<void(int delayMs, int silenceMs)> onReboot;

    // The versions installed now, by app name.
    std::map<std::string, std::string> installed();

private:
    struct App {
        std::string name;
        std::string version;
        std::string desc;
        int64_t fileId = -1;
        std::string newVersion;
        std::string newMd5;
        int64_t newSize = 0;
        int64_t downloaded = 0;
        bool newDownloaded = false;
        bool updating = false;
        bool queued = false; // a download is queued or under way
    };
    struct Job {
        enum Kind { Check, Download, Reboot } kind;
        std::string app;
        std::shared_ptr<struct CheckResult> result;
    };

    HttpService::Response login(const HttpService::Request& request);
    HttpService::Response kubConfig();
    HttpService::Response setKubConfig(const HttpService::Request& request);
    HttpService::Response checkUpdate();
    HttpService::Response listApps();
    HttpService::Response updateApp(const HttpService::Request& request);
    HttpService::Response reboot();
    bool muted(const std::string& path); // mutex_ held; counts the request
    bool rebootingNow() const;           // mutex_ held

    // Worker thread.
    void run();
    void check(const std::shared_ptr<struct CheckResult>& result);
    void download(const std::string& name);
    void downloadOnce(const std::string& name);
    void rebootNow();
    bool connectSource(std::string* error);
    void queue(Job job);                // mutex_ held
    void settleReboot();                // mutex_ held: installs once the silence is over
    App* find(const std::string& name); // mutex_ held
    void print(const std::string& line) const;

    Terminal& terminal_;
    std::string did_;
    const UpdateOptions options_;
    Clock clock_;
    std::string arch_ = "armv7";
    std::string type_ = "speaker";
    std::string password_ = "574213";
    bool byRange_ = true;
    int64_t stallAt_ = 0;
    std::string mutePath_;
    int muteFrom_ = 0;
    bool muteAll_ = false;

    std::mutex mutex_; // guards everything below
    std::vector<App> apps_;
    std::set<std::string> tokens_;
    std::map<std::string, int> requests_; // by path
    bool mutedAll_ = false;
    int holeEnable_ = 0;
    int holeIdleTimeout_ = 60;
    std::string holeServerIp_ = "hole.invalid";
    int holeServerPort_ = 9300;
    std::string serverIp_ = "kub.invalid"; // "@update-source"
    int serverPort_ = 9208;
    int64_t downAt_ = -1; // reboot: silent from here ...
    int64_t upAt_ = -1;   // ... until here, then the new versions are installed
    std::deque<Job> jobs_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread worker_;

    // Worker thread only.
    simmurlo::Client client_;
    std::string connectedTo_;
};

// The update sides of a fleet, one per terminal, made on first use.
class UpdateAgents {
public:
    explicit UpdateAgents(UpdateOptions options) : options_(options) {}
    UpdateAgent& of(Terminal& terminal);
    UpdateAgent* find(const Terminal& terminal); // null until the terminal was asked
    // Called for every terminal's reboot (datagram silence, for instance).
    std::function<void(const Terminal&, int delayMs, int silenceMs)> onReboot;

private:
    UpdateOptions options_;
    std::map<const Terminal*, std::unique_ptr<UpdateAgent>> agents_;
};

} // namespace sim

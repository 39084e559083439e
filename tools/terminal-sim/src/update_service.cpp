/*
 * Simulates a terminal's update side behind the REST update paths. An UpdateAgent holds one
 * terminal's apps, login sessions and update-source settings, and UpdateAgents creates one agent
 * per terminal on first use. Request handlers run on the calling thread under mutex_ and push
 * Check, Download and Reboot jobs onto jobs_. A worker thread, started by the first job, runs
 * those jobs and uses client_ without holding the lock. A check lists the source's apps and queues
 * downloads of newer ones; update_app marks an app for install; reboot opens a silent window,
 * after which settleReboot installs the downloaded versions and ends every session.
 */
#include "update_service.h"

#include "http_fetch.h"
#include "json_text.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <random>
#include <sstream>

namespace sim {

// Shared between the handler waiting in checkUpdate and the worker running check. The worker can
// still set the value after the handler has given up, so the promise must outlive the handler's
// wait.
struct CheckResult {
    std::promise<std::string> done; // empty text: listed
};

namespace {

// Exactly the paths UpdateAgent::handle answers; RestService forwards only these.
const char* const kPaths[] = {"/rest/login",        "/rest/get_kub_config", "/rest/set_kub_config",
                              "/rest/check_update", "/rest/list_apps",      "/rest/update_app",
                              "/rest/reboot"};

// A monotonic clock, so reboot windows are not moved by wall-clock changes.
int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

HttpService::Response ok(const std::string& message = "success") {
    return {200, JsonObject().number("code", 200).text("message", message).str()};
}

// A refusal the manager shows: HTTP 200 with the terminal's own code and message.
HttpService::Response refused(int code, const std::string& message) {
    // The terminal's own code goes in the JSON body, and the HTTP status stays 200.
    return {200, JsonObject().number("code", code).text("message", message).str()};
}

// A response with no body and no status, flagged for the HTTP layer to send nothing.
HttpService::Response silence() {
    HttpService::Response r;
    r.silent = true;
    return r;
}

// Accepts only unquoted JSON numbers that are whole base-10 integers. "8000" as a string, "80.5"
// or "1e3" are refused because strtoll must consume the entire text.
bool integer(const JsonMember& m, long long* out) {
    if (m.isString || m.text.empty())
        return false;
    char* end = nullptr;
    *out = std::strtoll(m.text.c_str(), &end, 10);
    return *end == '\0';
}

// The terminal's own idea of "newer": dot-separated parts, numbers by value, other
// parts by their bytes; a part that is missing is lower than any.
bool newer(const std::string& installed, const std::string& offered) {
    // Equal versions and shorter offers are never newer. "2.4" to "2.4.1" is newer, "2.4" to
    // "2.4.0" is not because the extra part is all zeros, "1.9" to "1.10" is newer by value, and
    // "2.4.1" to "2.4" is not.
    if (offered.empty())
        return false;
    std::istringstream a(installed), b(offered);
    std::string pa, pb;
    for (;;) {
        const bool hasA = bool(std::getline(a, pa, '.'));
        const bool hasB = bool(std::getline(b, pb, '.'));
        // Once the offered version runs out with no difference found, it is not newer.
        if (!hasB)
            return false;
        // Installed has run out but offered still has a part: newer unless that part is only
        // zeros. An empty part also counts as all zeros here.
        if (!hasA)
            return !(pb.find_first_not_of('0') == std::string::npos);
        // Numeric comparison only when both parts are non-empty digit strings. Otherwise the parts
        // compare as strings, so "10a" is lower than "9a".
        const bool numbers = !pa.empty() && !pb.empty() &&
                             pa.find_first_not_of("0123456789") == std::string::npos &&
                             pb.find_first_not_of("0123456789") == std::string::npos;
        if (numbers) {
            const unsigned long long va = std::strtoull(pa.c_str(), nullptr, 10);
            const unsigned long long vb = std::strtoull(pb.c_str(), nullptr, 10);
            if (va != vb)
                return vb > va;
        } else if (pa != pb) {
            return pb > pa;
        }
    }
}

uint32_t le32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 |
           uint32_t(uint8_t(s[at + 2])) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

uint32_t be32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 |
           uint32_t(uint8_t(s[at + 2])) << 8 | uint32_t(uint8_t(s[at + 3]));
}

// A runner served by the update source: its bytes, then the payload's URL, then 16
// trailer bytes (word, URL offset and length little-endian, format version big-endian).
bool payloadUrl(const std::string& runner, std::string* url) {
    // Anything shorter than the 16-byte trailer cannot carry a URL.
    if (runner.size() < 16)
        return false;
    // `t` is where the trailer starts. Offset and length are widened to 64 bits, so their sum
    // cannot wrap before it is compared with `t`.
    const size_t t = runner.size() - 16;
    const uint64_t offset = le32(runner, t + 4), length = le32(runner, t + 8);
    // The URL must end exactly where the trailer starts; for a 100-byte runner, offset 60 and
    // length 24 pass. A runner with a lower format version carries no URL.
    if (offset + length != t || be32(runner, t + 12) < 0x02040505u)
        return false;
    *url = runner.substr(size_t(offset), size_t(length));
    // Only plain http URLs count; any other scheme means no payload is fetched.
    return url->compare(0, 7, "http://") == 0;
}

// Each pass writes 8 hex digits and a terminator that the next pass overwrites, leaving a
// 32-character token in the 33-byte buffer.
std::string randomToken() {
    std::random_device rd;
    char buf[33];
    for (int i = 0; i < 4; ++i)
        std::snprintf(buf + i * 8, 9, "%08x", unsigned(rd()));
    return buf;
}

} // namespace

// Settings are read once, here. Later changes to the terminal's settings do not reach an existing
// agent.
UpdateAgent::UpdateAgent(Terminal& terminal, const UpdateOptions& options)
    : terminal_(terminal), options_(options), clock_(steadyMs) {
    // The identity given to the update source is DEV_ID, or the bind address when DEV_ID is
    // missing or empty.
    const std::string* id = terminal.get("DEV_ID");
    did_ = id && !id->empty() ? *id : terminal.bind;
    for (const auto& [key, value] : terminal.settings) {
        if (key == "@arch") {
            arch_ = value;
        } else if (key == "@type") {
            type_ = value;
        } else if (key == "@password") {
            password_ = value;
        } else if (key == "@app") {
            // "@app NAME VERSION" splits at the first space; with no space, the version is empty.
            const size_t space = value.find(' ');
            App app;
            app.name = value.substr(0, space);
            app.version = space == std::string::npos ? "" : value.substr(space + 1);
            app.desc = app.name;
            apps_.push_back(app);
        } else if (key == "@update-source") {
            // Splits at the last colon. Without a colon the whole value is the IP and the port
            // keeps its current value.
            const size_t colon = value.rfind(':');
            serverIp_ = value.substr(0, colon);
            if (colon != std::string::npos)
                serverPort_ = std::atoi(value.c_str() + colon + 1);
        } else if (key == "@fetch") {
            // Any value other than "whole" means ranged fetches.
            byRange_ = value != "whole";
        } else if (key == "@stall-at") {
            stallAt_ = std::atoll(value.c_str());
        } else if (key == "@mute") {
            // "@mute PATH N all": from the N-th request to PATH on, those requests are silent, and
            // with "all" every later request is silent too.
            std::istringstream words(value);
            std::string all;
            words >> mutePath_ >> muteFrom_ >> all;
            muteAll_ = all == "all";
        }
    }
}

// stop_ is set under the lock so the worker sees it when it wakes. join then waits for any job in
// progress; a download notices stop_ through its progress callback.
UpdateAgent::~UpdateAgent() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

bool UpdateAgent::isUpdatePath(const std::string& path) {
    for (const char* p : kPaths)
        if (path == p)
            return true;
    return false;
}

void UpdateAgent::print(const std::string& line) const {
    // One mutex for all agents, so lines from different terminals never interleave.
    static std::mutex printing;
    std::lock_guard<std::mutex> lock(printing);
    std::fputs(("update " + terminal_.bind + " " + line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

UpdateAgent::App* UpdateAgent::find(const std::string& name) {
    for (App& app : apps_)
        if (app.name == name)
            return &app;
    return nullptr;
}

std::map<std::string, std::string> UpdateAgent::installed() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Settles a finished reboot first, so callers see the versions installed by it.
    settleReboot();
    std::map<std::string, std::string> out;
    for (const App& app : apps_)
        out[app.name] = app.version;
    return out;
}

bool UpdateAgent::rebootingNow() const {
    const int64_t now = clock_();
    // A downAt_ of -1 means no reboot is scheduled. The silent window is from downAt_ up to, but
    // not including, upAt_.
    return downAt_ >= 0 && now >= downAt_ && now < upAt_;
}

bool UpdateAgent::silent() {
    std::lock_guard<std::mutex> lock(mutex_);
    settleReboot();
    // Once mutedAll_ is set it is never cleared, so the terminal stays silent on every path.
    return mutedAll_ || rebootingNow();
}

bool UpdateAgent::muted(const std::string& path) {
    // Counts every request per path, muted or not, and runs before the method check, so
    // wrong-method requests also advance the count. Caller holds mutex_.
    const int n = ++requests_[path];
    // With "@mute /rest/list_apps 3 all", the first two list_apps calls are answered. The third is
    // silent, and from then on every path is silent.
    if (!mutePath_.empty() && path == mutePath_ && n >= muteFrom_) {
        mutedAll_ = mutedAll_ || muteAll_;
        return true;
    }
    return mutedAll_;
}

void UpdateAgent::settleReboot() {
    // Does nothing until a scheduled reboot's silent window has ended. Both handlers and the
    // worker call it, so whichever comes first applies the reboot.
    if (upAt_ < 0 || clock_() < upAt_)
        return;
    std::string versions;
    for (App& app : apps_) {
        // Only apps both marked by update_app and fully downloaded take their new version. The
        // flag clears for all apps, so update_app must be asked again after a reboot.
        if (app.updating && app.newDownloaded) {
            app.version = app.newVersion;
            app.newVersion.clear();
            app.newMd5.clear();
            app.newSize = 0;
            app.downloaded = 0;
            app.newDownloaded = false;
        }
        app.updating = false;
        versions += (versions.empty() ? "" : ", ") + app.name + " " + app.version;
    }
    downAt_ = upAt_ = -1;
    tokens_.clear(); // a reboot ends every session
    print("rebooted: " + versions);
}

HttpService::Response UpdateAgent::handle(const HttpService::Request& request) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        settleReboot();
        // Muting and the reboot window are checked before anything else, including the method and
        // the session.
        if (muted(request.path) || rebootingNow())
            return silence();
    }
    // Login, set_kub_config and update_app need POST; the other update paths need GET.
    const bool post = request.path == "/rest/login" || request.path == "/rest/set_kub_config" ||
                      request.path == "/rest/update_app";
    if (request.method != (post ? "POST" : "GET"))
        return {405, HttpService::errorBody(405, "method not allowed")};
    if (request.path == "/rest/login")
        return login(request);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The token from login must come back in the SESSION header. Tokens pile up across logins
        // and are dropped only by a reboot.
        if (!tokens_.count(request.header("SESSION")))
            return refused(401, "not logged in");
    }
    if (request.path == "/rest/get_kub_config")
        return kubConfig();
    if (request.path == "/rest/set_kub_config")
        return setKubConfig(request);
    if (request.path == "/rest/check_update")
        return checkUpdate();
    if (request.path == "/rest/list_apps")
        return listApps();
    if (request.path == "/rest/update_app")
        return updateApp(request);
    // RestService only forwards the paths in kPaths, so the only one left here is "/rest/reboot".
    return reboot();
}

HttpService::Response UpdateAgent::login(const HttpService::Request& request) {
    std::map<std::string, JsonMember> m;
    std::string error;
    if (!parseFlatObject(request.body, &m, &error))
        return {400, HttpService::errorBody(400, ("bad json: " + error).c_str())};
    const auto user = m.find("user_name"), pass = m.find("password");
    // The user must be "admin" and the password must equal "@password", both as JSON strings.
    if (user == m.end() || pass == m.end() || !user->second.isString || !pass->second.isString ||
        user->second.text != "admin" || pass->second.text != password_)
        return refused(401, "wrong user name or password");
    const std::string token = randomToken();
    std::lock_guard<std::mutex> lock(mutex_);
    // The token is made outside the lock, and only the insertion into the shared set needs it.
    tokens_.insert(token);
    const std::string value = JsonObject()
                                  .text("cross_arch", arch_)
                                  .text("cross_subtype", type_)
                                  .flag("logged_in", true)
                                  .text("token", token)
                                  .text("user_name", "admin")
                                  .flag("fn_kub", true)
                                  .str();
    return {200,
            JsonObject().number("code", 200).text("message", "success").raw("value", value).str()};
}

HttpService::Response UpdateAgent::kubConfig() {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string value = JsonObject()
                                  .number("hole_enable", holeEnable_)
                                  .number("hole_idle_timeout", holeIdleTimeout_)
                                  .text("hole_server_ip", holeServerIp_)
                                  .number("hole_server_port", holeServerPort_)
                                  .text("server_ip", serverIp_)
                                  .number("server_port", serverPort_)
                                  .str();
    return {200,
            JsonObject().number("code", 200).text("message", "success").raw("value", value).str()};
}

HttpService::Response UpdateAgent::setKubConfig(const HttpService::Request& request) {
    std::map<std::string, JsonMember> m;
    std::string error;
    if (!parseFlatObject(request.body, &m, &error))
        return {400, HttpService::errorBody(400, ("bad json: " + error).c_str())};
    const auto serverIp = m.find("server_ip");
    long long serverPort = 0;
    if (serverIp == m.end() || !serverIp->second.isString)
        return refused(400, "server_ip must be a string");
    // m[...] is used only after count() has confirmed the key, so it never inserts. The port must
    // be an integer from 0 to 65535.
    if (!m.count("server_port") || !integer(m["server_port"], &serverPort) || serverPort < 0 ||
        serverPort > 65535)
        return refused(400, "server_port must be a port number");
    std::lock_guard<std::mutex> lock(mutex_);
    long long n = 0;
    // The hole fields are optional; one that is missing or not an integer keeps its old value, and
    // no error is returned.
    if (m.count("hole_enable") && integer(m["hole_enable"], &n))
        holeEnable_ = int(n);
    if (m.count("hole_idle_timeout") && integer(m["hole_idle_timeout"], &n))
        holeIdleTimeout_ = int(n);
    if (m.count("hole_server_ip") && m["hole_server_ip"].isString)
        holeServerIp_ = m["hole_server_ip"].text;
    if (m.count("hole_server_port") && integer(m["hole_server_port"], &n))
        holeServerPort_ = int(n);
    serverIp_ = serverIp->second.text;
    serverPort_ = int(serverPort);
    print("set_kub_config server_ip=" + serverIp_ + " server_port=" + std::to_string(serverPort_));
    return ok();
}

HttpService::Response UpdateAgent::checkUpdate() {
    // The result is held through a shared_ptr so the worker can still set it after a timeout here.
    auto result = std::make_shared<CheckResult>();
    std::future<std::string> listed = result->done.get_future();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue(Job{Job::Check, std::string(), result});
    }
    // The answer waits for the source's list, so list_apps right after it shows what
    // is new; the downloads go on afterwards.
    if (listed.wait_for(std::chrono::milliseconds(options_.checkWaitMs)) !=
        std::future_status::ready)
        return refused(500, "the update source did not answer in time");
    // An empty text from the worker means the list was received; anything else is the error to
    // report with code 500.
    const std::string error = listed.get();
    return error.empty() ? ok() : refused(500, error);
}

HttpService::Response UpdateAgent::listApps() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string list = "[";
    for (const App& app : apps_) {
        if (list.size() > 1)
            list += ",";
        // pid is 100 plus the app's position in apps_, so pids shift if the order changes.
        list += JsonObject()
                    .flag("always_enabled", false)
                    .text("desc", app.desc)
                    .number("downloaded_size", app.downloaded)
                    .flag("enable", true)
                    .text("logged_account", "")
                    .flag("logged_in", false)
                    .text("name", app.name)
                    .flag("new_downloaded", app.newDownloaded)
                    .text("new_md5", app.newMd5)
                    .number("new_size", app.newSize)
                    .text("new_version", app.newVersion)
                    .number("pid", 100 + int(&app - apps_.data()))
                    .flag("updating", app.updating)
                    .text("version", app.version)
                    .flag("write_log", false)
                    .str();
    }
    list += "]";
    return {200,
            JsonObject().number("code", 200).text("message", "success").raw("value", list).str()};
}

HttpService::Response UpdateAgent::updateApp(const HttpService::Request& request) {
    std::map<std::string, JsonMember> m;
    std::string error;
    if (!parseFlatObject(request.body, &m, &error))
        return {400, HttpService::errorBody(400, ("bad json: " + error).c_str())};
    const auto name = m.find("name");
    if (name == m.end() || !name->second.isString)
        return refused(400, "name must be a string");
    std::lock_guard<std::mutex> lock(mutex_);
    App* app = find(name->second.text);
    if (!app)
        return refused(404, "no app named " + name->second.text);
    if (app->newVersion.empty())
        return refused(400, app->name + " has no new version; check for updates first");
    // Marks the app for install at the next reboot. The flag is set even when the download has not
    // finished yet.
    app->updating = true;
    // `queued` prevents a second download job for the same app while one is pending or running.
    if (!app->newDownloaded && !app->queued) {
        app->queued = true;
        queue(Job{Job::Download, app->name, nullptr});
    }
    print("update_app " + app->name);
    return ok();
}

HttpService::Response UpdateAgent::reboot() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // With a 500 ms delay and 3000 ms silence, the terminal still answers for 500 ms, then
        // stays silent until 3500 ms after the request.
        downAt_ = clock_() + options_.rebootDelayMs;
        upAt_ = downAt_ + options_.rebootSilenceMs;
        // The Reboot job lets the worker apply the reboot even when no request arrives afterwards.
        // It runs only after the jobs queued before it.
        queue(Job{Job::Reboot, std::string(), nullptr});
    }
    print("reboot");
    if (onReboot)
        onReboot(options_.rebootDelayMs, options_.rebootSilenceMs);
    return ok("rebooting");
}

void UpdateAgent::queue(Job job) {
    // Caller holds mutex_. The worker thread is started on the first job and kept for the agent's
    // lifetime.
    jobs_.push_back(std::move(job));
    if (!worker_.joinable())
        worker_ = std::thread(&UpdateAgent::run, this);
    wake_.notify_all();
}

void UpdateAgent::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        if (jobs_.empty()) {
            // With the queue drained, the open session with the source is closed. The lock is
            // released meanwhile so handlers are not held up.
            if (client_.fd() >= 0) {
                // Nothing more to fetch: the session with the source ends.
                lock.unlock();
                client_.close();
                connectedTo_.clear();
                lock.lock();
                continue;
            }
            wake_.wait(lock);
            continue;
        }
        Job job = jobs_.front();
        jobs_.pop_front();
        // Waits in slices of at most 100 ms so stop_ and the clock are rechecked. wait_for
        // releases mutex_, so handlers keep running during the window.
        if (job.kind == Job::Reboot) {
            // Down until the silence is over, then up with the new versions.
            while (!stop_ && upAt_ >= 0 && clock_() < upAt_)
                wake_.wait_for(lock, std::chrono::milliseconds(std::max<int64_t>(
                                         1, std::min<int64_t>(upAt_ - clock_(), 100))));
            settleReboot();
            continue;
        }
        // Check and download talk to the network, so they run without mutex_ and take it only for
        // brief state updates.
        lock.unlock();
        if (job.kind == Job::Check)
            check(job.result);
        else
            download(job.app);
        lock.lock();
    }
}

bool UpdateAgent::connectSource(std::string* error) {
    std::string ip;
    int port = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ip = serverIp_;
        port = serverPort_;
    }
    const std::string source = ip + ":" + std::to_string(port);
    // An open session to the same source is reused. A source changed by set_kub_config forces a
    // new connection.
    if (client_.fd() >= 0 && connectedTo_ == source)
        return true;
    connectedTo_.clear();
    // The source must be one of this machine's addresses; anything else fails before any
    // connection is made.
    if (!isLocalAddress(ip)) {
        *error = "update source " + ip + " is not an address of this machine";
        return false;
    }
    // The connection is made with the terminal's bound address, after which the key exchange and
    // the login with the terminal's identity must both succeed.
    client_.setTimeout(options_.murloTimeoutMs);
    if (!client_.connect(ip, uint16_t(port), terminal_.bind, error))
        return false;
    simmurlo::Identity who;
    who.did = did_;
    who.arch = arch_;
    who.type = type_;
    if (!client_.exchangeKey() || !client_.login(who)) {
        *error = "cannot log in to " + source + ": " + client_.lastError();
        client_.close();
        return false;
    }
    connectedTo_ = source;
    return true;
}

void UpdateAgent::check(const std::shared_ptr<CheckResult>& result) {
    // connectSource would otherwise reuse the open session; a fresh connection makes every check
    // log in again.
    client_.close(); // every check starts a session of its own
    connectedTo_.clear();
    std::string error;
    std::optional<simmurlo::ListReply> list;
    if (connectSource(&error)) {
        list = client_.list();
        if (!list)
            error = "list: " + client_.lastError();
        else if (list->code != 200)
            error = "list answered " + std::to_string(list->code) + " " + list->message;
    }
    // The error goes back through the promise, so a waiting checkUpdate answers 500 with this
    // text.
    if (!error.empty()) {
        client_.close();
        connectedTo_.clear();
        print("check_update failed: " + error);
        result->done.set_value(error);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const simmurlo::AppInfo& info : list->apps) {
            App* app = find(info.name);
            if (!app) {
                apps_.push_back(App{});
                app = &apps_.back();
                app->name = info.name;
            }
            // A changed version or md5 throws away earlier download progress; an unchanged offer
            // keeps it.
            if (app->newVersion != info.version || app->newMd5 != info.md5) {
                app->downloaded = 0;
                app->newDownloaded = false;
            }
            app->desc = info.desc;
            app->fileId = info.fileId;
            app->newVersion = info.version;
            app->newMd5 = info.md5;
            app->newSize = info.size;
            // Only versions newer than the installed one are downloaded automatically. An older or
            // equal offer is still listed and can be fetched through update_app.
            if (newer(app->version, app->newVersion) && !app->newDownloaded && !app->queued) {
                app->queued = true;
                queue(Job{Job::Download, app->name, nullptr});
            }
        }
    }
    print("check_update from " + connectedTo_ + ": " + std::to_string(list->apps.size()) +
          " apps listed");
    result->done.set_value(std::string());
}

void UpdateAgent::download(const std::string& name) {
    // Whatever the outcome, `queued` is cleared afterwards, so a later check or update_app can
    // queue another try.
    downloadOnce(name);
    std::lock_guard<std::mutex> lock(mutex_);
    if (App* app = find(name))
        app->queued = false; // asking again starts another try
}

void UpdateAgent::downloadOnce(const std::string& name) {
    int64_t fileId = -1;
    std::string md5, version;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        App* app = find(name);
        if (!app)
            return;
        // The app was either downloaded meanwhile or has nothing to download.
        if (app->newDownloaded || app->newVersion.empty()) {
            app->queued = false;
            return;
        }
        // Progress restarts from zero, and the file id, md5 and version are copied so the download
        // runs without the lock.
        app->downloaded = 0;
        fileId = app->fileId;
        md5 = app->newMd5;
        version = app->newVersion;
    }
    std::string error;
    if (!connectSource(&error)) {
        print("download of " + name + " failed: " + error);
        return;
    }
    bool stalled = false;
    // The callback runs for each progress step. Returning false aborts the transfer, either once
    // "@stall-at" bytes have arrived or when the agent is stopping.
    const simmurlo::Download d = client_.download(fileId, md5, true, [&](uint64_t received) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (App* app = find(name))
            app->downloaded = int64_t(received);
        stalled = stallAt_ > 0 && int64_t(received) >= stallAt_;
        return !stalled && !stop_;
    });
    // A failed or aborted transfer closes the session, so the next job reconnects. The app is left
    // not downloaded.
    if (!d.ok()) {
        print(stalled
                  ? "download of " + name + " stalled at " + std::to_string(d.received) + " bytes"
                  : "download of " + name + " failed: " +
                        (d.error.empty() ? std::to_string(d.code) + " " + d.message : d.error));
        client_.close();
        connectedTo_.clear();
        return;
    }
    // Reports the transfer as finished to the source, before any payload fetch.
    client_.finish(fileId);
    std::string url;
    // A runner without a valid trailer needs no extra fetch. When one names a URL, the payload
    // must be fetched too before the app counts as downloaded.
    if (payloadUrl(d.data, &url)) {
        std::string payload;
        int requests = 0;
        // A failed fetch leaves newDownloaded false, so the app is not installed at reboot.
        if (!fetchFile(url, terminal_.bind, byRange_, options_.rangeBytes, options_.murloTimeoutMs,
                       &payload, &requests, &error)) {
            print("fetch of " + url + " failed: " + error);
            return;
        }
        print("fetched " + url + " " + std::to_string(payload.size()) + " bytes in " +
              std::to_string(requests) + " requests");
    }
    {
        // The app may have been looked up again after the unlocked transfer, so it is found by
        // name.
        std::lock_guard<std::mutex> lock(mutex_);
        if (App* app = find(name)) {
            app->downloaded = int64_t(d.size);
            app->newDownloaded = true;
        }
    }
    print("downloaded " + name + " " + version + " " + std::to_string(d.size) + " bytes");
}

UpdateAgent& UpdateAgents::of(Terminal& terminal) {
    // Agents are keyed by the Terminal's address, so the same object always gets the same agent.
    // operator[] creates the slot, which is filled below on first use.
    std::unique_ptr<UpdateAgent>& agent = agents_[&terminal];
    if (!agent) {
        agent = std::make_unique<UpdateAgent>(terminal, options_);
        const Terminal* t = &terminal;
        // Forwards the agent's reboot callback with its terminal attached. The callback is read at
        // reboot time, so it can be set after the agent exists.
        agent->onReboot = [this, t](int delayMs, int silenceMs) {
            if (onReboot)
                onReboot(*t, delayMs, silenceMs);
        };
    }
    return *agent;
}

// Never creates an agent, unlike of().
UpdateAgent* UpdateAgents::find(const Terminal& terminal) {
    const auto it = agents_.find(&terminal);
    return it == agents_.end() ? nullptr : it->second.get();
}

} // namespace sim

// soak-sdk: streams a looping audio file through the SDK's C interface to simulated
// terminals for a long time, with the SDK's wall clock stepped by an hour forward and
// back at intervals, and prints what the process holds and what the terminals got.
//
//   soak-sdk --file F [--seconds N] [--terminals K] [--step-seconds S] [--report-seconds R]
//
// Terminals take 127.0.1.2 upward (run it in a private network namespace). Every R
// seconds one line: elapsed time, clock offset, resident memory, descriptors, threads,
// audio packets the terminals received in total, terminals logged in, not-responding
// reports, errors. Exit status 1 when anything went wrong: a source error, a refused
// login, a terminal reported not responding (they heartbeat every second), audio that
// stopped reaching the terminals, or a terminal not logged in at the end.
#include "pelzo/pelzo_sdk.h"
#include "pelzo_terminal.h"

#include <lumo/clock.h>

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<int64_t> gOffsetMs{0};
std::atomic<int> gNotResponding{0};
std::atomic<int> gRefused{0};
std::atomic<int> gSourceErrors{0};
std::atomic<int> gEnds{0};

int64_t steppedNow() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() +
           gOffsetMs.load();
}

long statusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::atol(line.c_str() + prefix.size());
    return -1;
}

int entries(const char* folder) {
    int n = 0;
    if (DIR* d = opendir(folder)) {
        while (dirent* e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

extern "C" void onState(pelzo_ctx*, const char* address, int failed, const char* text) {
    if (!failed)
        return;
    if (std::strcmp(text, "NOT_RESPONDING") == 0)
        ++gNotResponding;
    else
        ++gRefused;
    std::printf("soak-sdk: state %s failed: %s\n", address, text);
    std::fflush(stdout);
}

extern "C" void onError(pelzo_src*, const char* text) {
    ++gSourceErrors;
    std::printf("soak-sdk: source error: %s\n", text);
    std::fflush(stdout);
}

extern "C" void onEnd(pelzo_src*) {
    ++gEnds;
}

int usage() {
    std::fprintf(stderr, "usage: soak-sdk --file F [--seconds N] [--terminals K] "
                         "[--step-seconds S] [--report-seconds R]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string file;
    int seconds = 3600, terminals = 4, stepSeconds = 300, reportSeconds = 30;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc)
            return usage();
        const char* v = argv[++i];
        if (a == "--file")
            file = v;
        else if (a == "--seconds")
            seconds = std::atoi(v);
        else if (a == "--terminals")
            terminals = std::atoi(v);
        else if (a == "--step-seconds")
            stepSeconds = std::atoi(v);
        else if (a == "--report-seconds")
            reportSeconds = std::atoi(v);
        else
            return usage();
    }
    if (file.empty() || terminals < 1 || stepSeconds < 1 || reportSeconds < 1)
        return usage();

    std::vector<std::unique_ptr<simpelzo::Terminal>> sims;
    std::vector<simpelzo::Terminal*> raw;
    for (int k = 0; k < terminals; ++k) {
        simpelzo::TerminalConfig cfg;
        cfg.address = "127.0.1." + std::to_string(2 + k);
        // Nothing recorded: the process's memory is then the SDK's and the counters'.
        cfg.maxRecordedFrames = 0;
        cfg.maxRecordedPackets = 0;
        auto t = std::make_unique<simpelzo::Terminal>(cfg);
        std::string error;
        if (!t->open(error)) {
            std::fprintf(stderr, "soak-sdk: terminal %s: %s\n", cfg.address.c_str(), error.c_str());
            return 1;
        }
        raw.push_back(t.get());
        sims.push_back(std::move(t));
    }
    simpelzo::TerminalRunner runner(raw);

    lumo::setTimeSource(&steppedNow);
    if (pelzo_init() != 0) {
        std::fprintf(stderr, "soak-sdk: pelzo_init failed\n");
        return 1;
    }
    pelzo_ctx* ctx = pelzo_ctx_create();
    pelzo_src* src = pelzo_src_create();
    if (!ctx || !src)
        return 1;
    ctx->on_state = onState;
    src->on_error = onError;
    src->on_end = onEnd;
    for (auto* t : raw)
        pelzo_ctx_add_dev(ctx, t->config().address.c_str(), nullptr);
    pelzo_ctx_connect_src(ctx, src);
    pelzo_src_set_loop(src, true);
    if (pelzo_src_open_url(src, file.c_str()) != 0) {
        std::fprintf(stderr, "soak-sdk: cannot open %s\n", file.c_str());
        return 1;
    }

    // The clock's path: +1 h, back to true time, -1 h, back, and so on.
    const int64_t offsets[] = {0, 3600000, 0, -3600000};
    auto packets = [&] {
        long sum = 0;
        for (auto* t : raw)
            sum += t->activity().audioPackets;
        return sum;
    };
    auto loggedIn = [&] {
        int n = 0;
        for (auto* t : raw)
            n += t->activity().loggedIn;
        return n;
    };
    int failures = 0;
    long lastPackets = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int t = reportSeconds; t <= seconds; t += reportSeconds) {
        std::this_thread::sleep_until(start + std::chrono::seconds(t));
        const int64_t offset = offsets[(t / stepSeconds) % 4];
        if (offset != gOffsetMs.exchange(offset))
            std::printf("soak-sdk: t=%d clock stepped to %+lld s\n", t,
                        static_cast<long long>(offset / 1000));
        const long now = packets();
        std::printf("soak-sdk: t=%d offset_s=%lld rss_kib=%ld fds=%d threads=%d packets=%ld "
                    "logged_in=%d/%d not_responding=%d refused=%d source_errors=%d loops=%d\n",
                    t, static_cast<long long>(gOffsetMs.load() / 1000), statusKiB("VmRSS"),
                    entries("/proc/self/fd"), entries("/proc/self/task"), now, loggedIn(),
                    terminals, gNotResponding.load(), gRefused.load(), gSourceErrors.load(),
                    gEnds.load());
        std::fflush(stdout);
        if (now == lastPackets) {
            std::printf("soak-sdk: ERROR no audio reached the terminals in the last %d s\n",
                        reportSeconds);
            ++failures;
        }
        lastPackets = now;
    }
    if (loggedIn() != terminals) {
        std::printf("soak-sdk: ERROR %d of %d terminals logged in at the end\n", loggedIn(),
                    terminals);
        ++failures;
    }
    // The terminals heartbeat every second throughout: any silence report is wrong.
    failures += gSourceErrors.load() + gRefused.load() + gNotResponding.load();
    pelzo_src_destroy(src);
    pelzo_ctx_destroy(ctx);
    pelzo_deinit();
    runner.stop();
    std::printf("soak-sdk: %s (%d failure(s))\n", failures ? "FAILED" : "ok", failures);
    return failures ? 1 : 0;
}

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <poll.h>
#include <vector>

namespace sim {

// A small poll loop: services register their descriptors with a handler each, and
// may ask for a function to run once after a delay (answers a slow terminal holds back).
class EventLoop {
public:
    using Handler = std::function<void(short revents)>;

    void watch(int fd, short events, Handler handler);
    void unwatch(int fd);
    // Runs `task` once, on the loop, no sooner than `ms` milliseconds from now.
    void after(int ms, std::function<void()> task);
    // Runs until stop(); returns false when poll itself fails.
    bool run();
    void stop() { running_ = false; }

private:
    std::map<int, std::pair<short, Handler>> handlers_;
    std::vector<pollfd> fds_;
    std::multimap<int64_t, std::function<void()>> timers_; // by due time, steady ms
    bool dirty_ = true;
    bool running_ = false;
};

} // namespace sim

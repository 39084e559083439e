/*
 * Runs a single-threaded poll loop that mixes one-shot timers with descriptor handlers. watch and
 * unwatch only mark the poll set as stale. run rebuilds the poll set at the top of each pass, runs
 * due timers, then polls until the next timer is due and calls the handlers of ready descriptors.
 */
#include "event_loop.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace sim {

namespace {

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void EventLoop::after(int ms, std::function<void()> task) {
    // Negative delays count as zero. Tasks due at the same time run in insertion order, because a
    // multimap keeps equal keys in that order.
    timers_.emplace(nowMs() + std::max(ms, 0), std::move(task));
}

void EventLoop::watch(int fd, short events, Handler handler) {
    handlers_[fd] = {events, std::move(handler)};
    dirty_ = true;
}

void EventLoop::unwatch(int fd) {
    handlers_.erase(fd);
    dirty_ = true;
}

bool EventLoop::run() {
    running_ = true;
    while (running_) {
        if (dirty_) {
            fds_.clear();
            for (const auto& h : handlers_)
                fds_.push_back(pollfd{h.first, h.second.first, 0});
            dirty_ = false;
        }
        // Due tasks first; one may change the watched descriptors, so look again.
        while (!timers_.empty() && timers_.begin()->first <= nowMs()) {
            std::function<void()> task = std::move(timers_.begin()->second);
            timers_.erase(timers_.begin());
            task();
        }
        if (dirty_)
            continue;
        const int timeout =
            timers_.empty() ? -1 : int(std::max<int64_t>(timers_.begin()->first - nowMs(), 0));
        const int n = poll(fds_.data(), fds_.size(), timeout);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (const pollfd& p : fds_) {
            if (!p.revents)
                continue;
            // A handler may unwatch descriptors; look each one up again.
            auto it = handlers_.find(p.fd);
            if (it != handlers_.end()) {
                // The handler is copied before the call so that it survives if it unwatches its
                // own descriptor.
                Handler h = it->second.second;
                h(p.revents);
            }
            if (!running_)
                break;
        }
    }
    return true;
}

} // namespace sim

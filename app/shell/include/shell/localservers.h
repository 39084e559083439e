// Public: the two servers terminals fetch update files from while a program of ours runs:
// the in-memory file server over HTTP on TCP 18835 (with "/hello") and the file-transfer
// server on TCP 9208, which hands out the loaded update bundle. The window runs them for
// its whole life; the command line while it updates terminals. GUI thread only.
#pragma once

#include <kohttp/qt/http_server.h>

#include <QString>

namespace tesmo {

class LocalServers {
public:
    // Publishes "/hello" and routes GET "/" to the in-memory file server; nothing listens yet.
    LocalServers();
    // Stops the file-transfer server and joins its thread; the HTTP server goes with this.
    ~LocalServers();
    LocalServers(const LocalServers&) = delete;
    LocalServers& operator=(const LocalServers&) = delete;

    // Asks both servers to listen on every IPv4 address (the file-transfer server does it on
    // its own thread). Nothing is checked: the window opens either way.
    void start();
    // Runs the event loop until both listen, one of them failed, or `boundMs` passed.
    // False with the reason (which port, and the system's text) unless both listen.
    bool waitUntilListening(int boundMs, QString* error);

    kohttp::qt::HttpServer& http() { return http_; }

private:
    kohttp::qt::HttpServer http_;
};

} // namespace tesmo

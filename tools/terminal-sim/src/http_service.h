#pragma once

#include "service.h"

#include <map>
#include <string>

namespace sim {

// A header's value in an HTTP message head (start line, then header lines; name
// compared case-insensitively, leading blanks dropped), or empty.
std::string headerValue(const std::string& head, const char* name);

// An HTTP/1.1 interface of the terminals: each terminal listens on its own address at
// `port`; requests are framed by Content-Length and answered in order on kept-alive
// connections (unless the client asks to close). Subclasses answer the requests.
class HttpService : public Service {
public:
    struct Request {
        std::string method;
        std::string target; // as sent, query included
        std::string path;   // without the query
        std::string body;
        std::string head; // request line and header lines
        // A header's value (name compared case-insensitively), or empty.
        std::string header(const char* name) const;
    };
    struct Response {
        int status = 200;
        std::string body; // JSON
        // No answer at all: the connection stays open and reads nothing more (a
        // terminal that stopped answering).
        bool silent = false;
    };

    explicit HttpService(int port) : port_(port) {}
    ~HttpService() override;
    bool start(EventLoop& loop, Fleet& fleet, std::string* error) override;

    // Requests larger than this are refused and the connection closed.
    static constexpr size_t maxRequestBytes = 64 * 1024;

    // {"code":code,"message":message}
    static std::string errorBody(int code, const char* message);

protected:
    virtual Response handle(Terminal& terminal, const Request& request) = 0;

private:
    struct Connection {
        Terminal* terminal = nullptr;
        std::string in;
        std::string out;
        bool closeAfterWrite = false;
        bool wantWrite = false;
        bool silent = false; // answers nothing more
    };

    void accept(int listenFd, Terminal* terminal);
    void watch(int fd, bool wantWrite);
    void onEvent(int fd, short revents);
    // Answers every complete request in the buffer; a refused one closes the connection.
    void serve(Connection& c);
    // Writes what it can; false when the connection has been closed.
    bool flush(int fd, Connection& c);
    void closeConnection(int fd);

    int port_;
    EventLoop* loop_ = nullptr;
    std::map<int, Connection> connections_;
    std::map<int, Terminal*> listeners_;
};

} // namespace sim

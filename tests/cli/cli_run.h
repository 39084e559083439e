// Runs the real tesmo-cli from tests: standard output and standard error kept apart, the
// exit status, and helpers that read its JSON with Qt's JSON reader and its CSV with
// Python's csv module.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace clitest {

struct Result {
    int status = -1; // exit status; -1 when it did not exit normally
    std::string out;
    std::string err;
};

// Runs argv[0] with the arguments; `input` is its standard input (then closed). The
// bound only keeps a broken build from hanging.
inline Result run(const std::vector<std::string>& argv, const std::string& input = {},
                  int boundMs = 180000) {
    Result r;
    int out[2], err[2], in[2];
    if (pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC) || pipe2(in, O_CLOEXEC))
        return r;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    close(in[0]);
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0)
        r.err = "stdin not written";
    close(in[1]);
    const auto start = std::chrono::steady_clock::now();
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count();
        if (spent > boundMs) {
            kill(pid, SIGKILL);
            break;
        }
        if (poll(fds, 2, 200) <= 0)
            continue;
        for (pollfd& f : fds) {
            if (f.fd < 0 || !(f.revents & (POLLIN | POLLHUP)))
                continue;
            char buf[4096];
            const ssize_t n = read(f.fd, buf, sizeof buf);
            if (n <= 0) {
                close(f.fd);
                f.fd = -1;
                --open;
                continue;
            }
            (f.fd == out[0] ? r.out : r.err).append(buf, size_t(n));
        }
    }
    for (pollfd& f : fds)
        if (f.fd >= 0)
            close(f.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The output as one JSON object; a null object when it is not one.
inline QJsonObject json(const std::string& out) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(out), &error);
    return error.error == QJsonParseError::NoError ? doc.object() : QJsonObject();
}

// The terminals of a JSON report, by DEV_ID.
inline QJsonObject terminalById(const QJsonObject& report, const QString& id) {
    for (const QJsonValue& v : report.value("terminals").toArray())
        if (v.toObject().value("DEV_ID").toString() == id)
            return v.toObject();
    return {};
}

// Reads CSV text with Python's csv module: the records, or one record ["<error>"] when
// Python could not read it.
inline std::vector<QStringList> csv(const std::string& text) {
    const std::string script =
        "import csv,io,json,sys\n"
        "data=sys.stdin.buffer.read().decode('utf-8-sig')\n"
        "print(json.dumps(list(csv.reader(io.StringIO(data, newline='')))))\n";
    const Result r = run({"/usr/bin/python3", "-c", script}, text, 30000);
    std::vector<QStringList> rows;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.out), &error);
    if (r.status != 0 || error.error != QJsonParseError::NoError) {
        rows.push_back({"<error> " + QString::fromStdString(r.err)});
        return rows;
    }
    for (const QJsonValue& row : doc.array()) {
        QStringList fields;
        for (const QJsonValue& f : row.toArray())
            fields << f.toString();
        rows.push_back(fields);
    }
    return rows;
}

} // namespace clitest

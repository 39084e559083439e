/*
 * Serves in-memory files over HTTP from one process-wide instance. addFile stores bytes and a
 * content type under a path, and handle answers each request from that table, either whole or by
 * byte ranges. A single mutex guards the table and the progress observer. handle copies what it
 * needs while holding the lock and builds the response after releasing it. Each request also
 * reports its peer address to the observer, if one is set.
 */
#include "update/memoryfileserver.h"

#include "update/updateprogressobserver.h"

#include <kohttp/qt/http_server.h>

#include <QMutexLocker>

#include <vector>

MemoryFileServer& MemoryFileServer::instance() {
    static MemoryFileServer server;
    return server;
}

void MemoryFileServer::addFile(const QString& path, const QString& contentType,
                               const QByteArray& content) {
    QMutexLocker lock(&mutex_);
    // Paths are stored exactly as given, but handle always looks up with a leading slash. A file
    // added as "a.tar" is therefore never found; register it as "/a.tar". Adding the same path
    // again replaces the earlier file.
    files_[path.toUtf8()] = File{contentType.toUtf8(), content};
}

void MemoryFileServer::setProgressObserver(UpdateProgressObserver* observer) {
    QMutexLocker lock(&mutex_);
    observer_ = observer;
}

void MemoryFileServer::unsetProgressObserver(UpdateProgressObserver* observer) {
    QMutexLocker lock(&mutex_);
    // Only the observer currently set is cleared, so a stale observer unsetting itself cannot
    // remove a newer one.
    if (observer_ == observer)
        observer_ = nullptr;
}

void MemoryFileServer::handle(const kohttp::HttpEventPtr& event) {
    QByteArray path = QByteArray::fromStdString(event->path());
    if (!path.startsWith('/')) {
        path.prepend('/');
    }
    UpdateProgressObserver* observer = nullptr;
    File file;
    bool found = false;
    {
        QMutexLocker lock(&mutex_);
        observer = observer_;
        auto it = files_.find(path);
        if (it != files_.end()) {
            file = it->second; // shares the bytes; the lock is not held while answering
            found = true;
        }
    }
    // Any request, found or not, means the terminal is fetching its update.
    if (observer) {
        if (auto session = event->session<kohttp::qt::HttpSession>()) {
            observer->setStatusByIp(session->peerAddress(), tr("完成更新"));
        }
    }

    kohttp::HttpResponse& response = event->response();
    if (!found) {
        response.setStatus(404, "Not Found");
        response.setBody("Not found");
        return;
    }
    response.setHeader("Content-Type", file.contentType.isEmpty()
                                           ? std::string("application/octet-stream")
                                           : file.contentType.toStdString());
    const auto& ranges = event->request().ranges;
    if (ranges.empty()) {
        response.setBody(file.data.toStdString());
        return;
    }
    std::vector<kohttp::ByteSlice> slices;
    // When applyRanges rejects the ranges, the body is emptied and nothing else is set here.
    if (!kohttp::applyRanges(response, ranges, file.data.size(), &slices)) {
        response.setBody({});
        return;
    }
    // Several ranges go back to back, without multipart framing: terminals
    // read them that way.
    std::string body;
    // Example: slices at offset 0 length 10 and offset 100 length 5 give a 15-byte body.
    for (const kohttp::ByteSlice& slice : slices) {
        body.append(file.data.constData() + slice.offset, static_cast<std::size_t>(slice.length));
    }
    response.setBody(std::move(body));
}

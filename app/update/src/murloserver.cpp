/*
 * Runs a TCP server on its own thread for terminals that speak the murlo framed protocol. Each
 * connection becomes a session keyed by its socket. Incoming bytes are decrypted once a key is
 * set, split into frames and dispatched to handlers by command, and replies go back with the
 * request's sequence number. Other threads reach the server only through queued signals or the
 * MurloOutbox, which collects file chunks and session closes and wakes drainOutbox once per
 * nonempty batch. A periodic timer drops sessions whose ping or login times out, and a full server
 * evicts the oldest connection that never logged in.
 */
#include "update/murloserver.h"

#include <kohttp/qt/socket_write.h>

#include <QDateTime>
#include <QHostAddress>
#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstring>

MurloSession::MurloSession(const QObject* owner, std::shared_ptr<MurloOutbox> outbox,
                           QTcpSocket* socket, QString peer, QString localIp, qint64 connectedAt)
    : owner(owner), outbox(std::move(outbox)), peer(std::move(peer)), localIp(std::move(localIp)),
      socket(socket), connectedAt(connectedAt) {}

// Waking only when the batch goes from empty to nonempty posts one drainOutbox per batch; later
// posts join the batch until drain takes it. wake_ runs with the mutex held.
void MurloOutbox::wakeLocked(bool wasEmpty) {
    if (wasEmpty && wake_)
        wake_();
}

void MurloOutbox::post(MurloChunk chunk) {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool wasEmpty = pending_.empty();
    pending_.chunks.push_back(std::move(chunk));
    wakeLocked(wasEmpty);
}

void MurloOutbox::close(MurloSessionPtr session) {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool wasEmpty = pending_.empty();
    pending_.closing << std::move(session);
    wakeLocked(wasEmpty);
}

MurloOutbox::Batch MurloOutbox::take() {
    std::lock_guard<std::mutex> lock(mutex_);
    Batch b;
    std::swap(b, pending_);
    // Swapping hands the whole batch to the caller and leaves pending_ empty, so the next post
    // wakes again.
    return b;
}

void MurloOutbox::setWake(std::function<void()> wake) {
    std::lock_guard<std::mutex> lock(mutex_);
    wake_ = std::move(wake);
}

void registerMurloTypes() {
    qRegisterMetaType<MurloMessage>("MurloMessage");
    qRegisterMetaType<MurloSessionList>("MurloSessionList");
}

QString dottedIPv4(const QHostAddress& address) {
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : address.toString();
}

namespace {

MurloServer* g_instance = nullptr;

// Bytes a connection may have read ahead of the frames it has delivered; Qt stops
// reading from the socket when this is full, so a flood waits in the kernel.
constexpr qint64 kReadBufferBytes = 4 * (murlo::kMaxIncomingPayload + murlo::kHeaderSize);

} // namespace

MurloServer* MurloServer::instance() {
    // Created on the first call with default arguments; after destroyInstance, the next call makes
    // a fresh server.
    if (!g_instance)
        g_instance = new MurloServer;
    return g_instance;
}

void MurloServer::destroyInstance() {
    delete g_instance;
    g_instance = nullptr;
}

MurloServer::MurloServer(KubBundle* bundle, Clock clock)
    : bundle_(bundle), clock_(clock ? std::move(clock) : Clock(&QDateTime::currentMSecsSinceEpoch)),
      priv_(std::make_unique<MurloPrivate>()), outbox_(std::make_shared<MurloOutbox>()) {
    registerMurloTypes();
    installMurloHandlers(*this, handlers_);
    thread_.setObjectName(QStringLiteral("murlo"));
    // From here on, all slots run on the murlo thread, so the start, stop and message signals from
    // priv_ must be queued to cross into it.
    moveToThread(&thread_);
    connect(priv_.get(), &MurloPrivate::start, this, &MurloServer::doStart, Qt::QueuedConnection);
    connect(priv_.get(), &MurloPrivate::stop, this, &MurloServer::doStop, Qt::QueuedConnection);
    connect(priv_.get(), &MurloPrivate::message, this, &MurloServer::doSendMessage,
            Qt::QueuedConnection);
    // Invoked by name, so the call object is made inside Qt rather than by the
    // posting thread's code for the server's thread to read.
    outbox_->setWake(
        [this] { QMetaObject::invokeMethod(this, "drainOutbox", Qt::QueuedConnection); });
    thread_.start(QThread::InheritPriority);
}

MurloServer::~MurloServer() {
    // Cleared first so that no drainOutbox can be posted to an object being destroyed.
    outbox_->setWake({});
    if (thread_.isRunning()) {
        // doStop runs on the server thread while this thread waits. The destructor must therefore
        // not run on the server thread itself, or it would block forever.
        QMetaObject::invokeMethod(this, "doStop", Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    std::lock_guard<std::mutex> lock(stopped_);
}

void MurloServer::doStart(quint16 port) {
    // Starting again while already listening does nothing.
    if (listener_ && listener_->isListening())
        return;
    delete listener_;
    listener_ = new QTcpServer(this);
    if (!listener_->listen(QHostAddress::Any, port)) {
        qWarning() << "Failed to bind tcp port" << port;
        // The reason is read before the listener is deleted, so listenFailed can carry it.
        const QString reason = listener_->errorString();
        delete listener_;
        listener_ = nullptr;
        emit listenFailed(port, reason);
        return;
    }
    qDebug() << "Server started on tcp port" << listener_->serverPort();
    connect(listener_, &QTcpServer::newConnection, this, &MurloServer::newConnection);
    checkTimer_ = new QTimer(this);
    checkTimer_->setInterval(kCheckIntervalMs);
    connect(checkTimer_, &QTimer::timeout, this, &MurloServer::onTimerCheck);
    checkTimer_->start();
    // Read back from the listener, so a requested port of 0 records the port the system chose.
    port_ = listener_->serverPort();
    emit listening(port_);
}

void MurloServer::doStop() {
    delete checkTimer_;
    checkTimer_ = nullptr;
    if (listener_) {
        listener_->close();
        delete listener_;
        listener_ = nullptr;
    }
    for (const MurloSessionPtr& s : qAsConst(sessions_)) {
        s->markClosed();
        // Disconnecting first keeps the socket's later disconnected signal from reaching
        // removeSession. deleteLater defers deletion to the event loop.
        s->socket->disconnect(this);
        s->socket->deleteLater();
        s->socket = nullptr;
    }
    sessions_.clear();
    sessionCount_ = 0;
    port_ = 0;
    std::lock_guard<std::mutex> lock(stopped_);
}

void MurloServer::newConnection() {
    while (listener_ && listener_->hasPendingConnections()) {
        QTcpSocket* socket = listener_->nextPendingConnection();
        const QString peer =
            QStringLiteral("%1:%2").arg(dottedIPv4(socket->peerAddress())).arg(socket->peerPort());
        // Example: with the server full and unlogged sessions connected at 50, 70 and 100 ms, the
        // one from 50 is removed to admit the newcomer. If every session is logged in, the
        // newcomer is refused.
        if (sessions_.size() >= kMaxSessions) {
            // Connections that never log in must not keep terminals out: the one that has
            // waited longest makes room. Only logged-in terminals are never displaced.
            MurloSessionPtr idlest;
            for (const MurloSessionPtr& s : qAsConst(sessions_))
                if (!s->login.loggedIn && (!idlest || s->connectedAt < idlest->connectedAt))
                    idlest = s;
            if (!idlest) {
                qWarning().noquote() << "refusing connection from" << peer << ":" << kMaxSessions
                                     << "sessions are open";
                socket->abort();
                socket->deleteLater();
                continue;
            }
            qWarning().noquote() << "dropping the session of" << idlest->peer
                                 << "(never logged in) for" << peer << ":" << kMaxSessions
                                 << "sessions are open";
            removeSession(idlest);
        }
        socket->setReadBufferSize(kReadBufferBytes);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // The session shares the server's outbox, so producers on other threads can queue chunks
        // and closes for it.
        auto session = std::make_shared<MurloSession>(this, outbox_, socket, peer,
                                                      dottedIPv4(socket->localAddress()), now());
        sessions_.insert(socket, session);
        sessionCount_ = sessions_.size();
        qDebug().noquote() << "Client connected from" << peer << "socket" << socket << "session"
                           << session.get();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { receive(socket); });
        connect(socket, &QAbstractSocket::errorOccurred, this,
                [socket, peer](QAbstractSocket::SocketError) {
                    qWarning().noquote() << socket->errorString() << "from" << peer;
                });
        // The lambdas hold only weak references, so the socket's connections keep no session alive
        // once removeSession drops it.
        std::weak_ptr<MurloSession> weak = session;
        connect(socket, &QAbstractSocket::disconnected, this, [this, weak] {
            if (MurloSessionPtr s = weak.lock())
                removeSession(s);
        });
        connect(socket, &QIODevice::bytesWritten, this, [weak, socket](qint64) {
            if (MurloSessionPtr s = weak.lock())
                s->socketBacklog = socket->bytesToWrite();
        });
    }
}

void MurloServer::removeSession(const MurloSessionPtr& session) {
    // Repeat calls do nothing: a session that is closed or has no socket was already removed, as
    // doStop also leaves it.
    if (session->isClosed() || !session->socket)
        return;
    session->markClosed();
    QTcpSocket* socket = session->socket;
    session->socket = nullptr;
    sessions_.remove(socket);
    sessionCount_ = sessions_.size();
    // Signals are disconnected before abort, so a disconnected signal emitted by abort does not
    // re-enter here.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    emit sessionRemoved();
}

void MurloServer::receive(QTcpSocket* socket) {
    const auto it = sessions_.constFind(socket);
    if (it == sessions_.constEnd()) {
        qWarning() << "socket not found in list";
        socket->readAll();
        return;
    }
    const MurloSessionPtr s = *it;
    QByteArray data = socket->readAll();
    // The cipher is a stream, so each received byte must pass through receiveRng exactly once and
    // in order. Bytes are therefore decrypted on arrival, and the buffer holds plaintext.
    if (s->receiveRng)
        s->receiveRng->apply(data.data(), size_t(data.size()));
    s->buffer.append(data);
    // A handler may close the session, which ends the loop even if frames remain buffered.
    while (!s->isClosed()) {
        murlo::Frame frame;
        const murlo::TakeResult r = murlo::takeFrame(s->buffer, &frame);
        if (r == murlo::TakeResult::NeedMore)
            return;
        if (r == murlo::TakeResult::TooLong) {
            qWarning().noquote() << "frame of" << murlo::readHeader(s->buffer.constData()).length
                                 << "bytes from" << s->peer << "is over the limit of"
                                 << murlo::kMaxIncomingPayload << "; closing the connection";
            removeSession(s);
            return;
        }
        dispatch(s, frame);
        // A handler sets pendingKey to switch encryption on. Both directions restart from that key
        // only after dispatch has already sent the handler's reply, so that reply goes out under
        // the earlier state.
        if (!s->pendingKey.isEmpty() && !s->isClosed()) {
            s->receiveRng = std::make_unique<tesmo::RC4RNG>(s->pendingKey);
            s->sendRng = std::make_unique<tesmo::RC4RNG>(s->pendingKey);
            s->pendingKey.clear();
            s->encrypted = true;
            // Whatever followed the exchange in the same read was sent encrypted.
            if (!s->buffer.isEmpty())
                s->receiveRng->apply(s->buffer.data(), size_t(s->buffer.size()));
        }
    }
}

void MurloServer::dispatch(const MurloSessionPtr& session, const murlo::Frame& frame) {
    const auto h = handlers_.find(frame.command);
    if (h == handlers_.end()) {
        qDebug() << "unknown request command" << frame.command;
        return;
    }
    QByteArray response;
    // Only handlers that return true get a reply, and it carries the request's sequence number.
    if (h->second->handle(session, frame, &response))
        send(session, h->second->responseCommand(), frame.sequence, response);
}

void MurloServer::send(const MurloSessionPtr& session, quint32 command, quint32 sequence,
                       const QByteArray& payload) {
    QByteArray header;
    // The header's length field counts the payload alone.
    murlo::appendHeader(header, murlo::FrameHeader{quint32(payload.size()), command, sequence});
    writeFrame(session,
               {{header.constData(), header.size()}, {payload.constData(), payload.size()}});
}

void MurloServer::writeFrame(const MurloSessionPtr& session,
                             std::initializer_list<std::pair<const char*, qint64>> pieces) {
    if (session->isClosed() || !session->socket)
        return;
    qint64 total = 0;
    for (const auto& p : pieces)
        total += p.second;
    // One pass over every byte: copied into the frame and encrypted on the way.
    QByteArray frame(int(total), Qt::Uninitialized);
    char* out = frame.data();
    for (const auto& p : pieces) {
        if (session->sendRng)
            session->sendRng->apply(p.first, out, size_t(p.second));
        else
            std::memcpy(out, p.first, size_t(p.second));
        out += p.second;
    }
    const qint64 written =
        kohttp::qt::writeThrough(session->socket, frame.constData(), frame.size());
    // A short write is only logged; the session stays open.
    if (written < frame.size())
        qDebug() << "send error";
    session->socketBacklog = session->socket->bytesToWrite();
}

void MurloServer::doSendMessage(const MurloMessage& message) {
    // Messages for a null session, or for a session owned by another MurloServer, are dropped.
    if (!message.session || message.session->owner != this)
        return;
    send(message.session, message.command, message.sequence, message.payload);
}

void MurloServer::drainOutbox() {
    MurloOutbox::Batch batch = outbox_->take();
    // Closes are handled before chunks, so writeFrame skips chunks for a session closed in the
    // same batch.
    for (const MurloSessionPtr& s : qAsConst(batch.closing))
        if (!s->isClosed()) {
            qDebug().noquote() << "closing" << s->peer << ": the bundle was reloaded";
            removeSession(s);
        }
    for (const MurloChunk& c : batch.chunks) {
        // queuedBytes falls by the full framed size as each chunk leaves the outbox, whether or
        // not the session is still open.
        c.session->queuedBytes -= murlo::chunkFrameSize(c.length);
        const murlo::ChunkFrame f = murlo::chunkFrameAround(c.fileId, c.offset, c.length);
        // The payload is length bytes of content starting at offset, placed between the frame's
        // head and tail.
        writeFrame(c.session, {{f.head.constData(), f.head.size()},
                               {c.content.constData() + c.offset, c.length},
                               {f.tail.constData(), f.tail.size()}});
    }
}

void MurloServer::onTimerCheck() {
    const qint64 t = now();
    // A copy of the session list is iterated because removeSession changes sessions_.
    const QList<MurloSessionPtr> all = sessions_.values();
    for (const MurloSessionPtr& s : all) {
        // A lastPingAt of 0 means no ping has arrived yet. Such sessions are judged only by the
        // login timeout, so a logged-in session that never pings is not timed out here.
        if (s->lastPingAt != 0 && t - s->lastPingAt > kPingTimeoutMs) {
            qDebug() << "user" << 0 << "last_ping_at" << s->lastPingAt << "now" << t
                     << "ping timeout."
                     << "socket" << s->socket << "session" << s.get();
            removeSession(s);
        } else if (!s->login.loggedIn && t - s->connectedAt > kLoginTimeoutMs) {
            qWarning().noquote() << "closing" << s->peer << ": no login within"
                                 << kLoginTimeoutMs / 1000 << "s";
            removeSession(s);
        }
    }
}

// The REST client's time-out as it ships, never set by a test: 5000 ms, on a clock the
// test drives. A program of its own, so no other test has changed the time-out before.
// The silent terminal listens on port 8080 of a private loopback.
#include <QCoreApplication>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <vector>

#include "netns.h"
#include "rest/rest.h"

namespace {

// Set by main before Qt starts: the process runs in a private network namespace.
bool gPrivate = false;

// Takes connections, reads what comes and never answers.
class SilentTerminal {
public:
    bool listen() {
        if (!server_.listen(QHostAddress(QStringLiteral("127.0.0.1")), 8080))
            return false;
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection())
                QObject::connect(s, &QTcpSocket::readyRead, [this, s] {
                    if (!s->readAll().isEmpty())
                        ++requests;
                });
        });
        return true;
    }
    int requests = 0;

private:
    QTcpServer server_;
};

// The fake clock: every armed time-out, with the delay it asked for.
struct Armed {
    int ms = 0;
    QPointer<QReplyTimeout> timeout;
};

class DefaultTimeout : public testing::Test {
protected:
    void SetUp() override {
        if (!gPrivate)
            GTEST_SKIP() << "needs a private network namespace (root)";
        ASSERT_TRUE(terminal_.listen());
        setReplyTimerForTesting([this](int ms, QReplyTimeout* t) { armed_.push_back({ms, t}); });
    }
    void TearDown() override { setReplyTimerForTesting({}); }

    // Lets the time of the only armed time-out pass.
    void expire() {
        ASSERT_EQ(armed_.size(), 1u);
        ASSERT_FALSE(armed_[0].timeout.isNull());
        QMetaObject::invokeMethod(armed_[0].timeout.data(), "onTimeout");
    }

    SilentTerminal terminal_;
    std::vector<Armed> armed_;
};

TEST_F(DefaultTimeout, RequestWaitsFiveSecondsThenReportsTheNetworkError) {
    EXPECT_EQ(requestTimeoutMs(), 5000);
    int calls = 0;
    std::string error;
    request<ReplyBase>(QStringLiteral("127.0.0.1"), QStringLiteral("/rest/device_info"), "", "",
                       [&](ReplyBase&, const std::string& e) {
                           ++calls;
                           error = e;
                       });
    ASSERT_TRUE(QTest::qWaitFor([&] { return terminal_.requests > 0; }, 10000));
    ASSERT_EQ(armed_.size(), 1u);
    EXPECT_EQ(armed_[0].ms, 5000);
    // However long the terminal stays silent, only the time-out ends the call.
    QTest::qWait(100);
    EXPECT_EQ(calls, 0);
    expire();
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 10000));
    QTest::qWait(50);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(error, "网络超时");
}

TEST_F(DefaultTimeout, BlockingCallGivesUpAfterTheSameFiveSeconds) {
    // The blocking call runs its own event loop; the clock moves once the request is in.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (terminal_.requests > 0 && !armed_.empty()) {
            poll.stop();
            expire();
        }
    });
    poll.start(10);
    std::string body;
    std::string error;
    EXPECT_FALSE(httpRequest("http://127.0.0.1:8080/v1/speech", R"({"text":"x"})", body, error));
    ASSERT_EQ(armed_.size(), 1u);
    EXPECT_EQ(armed_[0].ms, 5000);
    EXPECT_EQ(error, "Operation canceled");
}

} // namespace

int main(int argc, char** argv) {
    // Before Qt starts threads: the namespace is the whole process's.
    gPrivate = ::geteuid() == 0 && netns::enterLoopbackOnly();
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

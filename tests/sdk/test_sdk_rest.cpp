// The SDK's REST view through the C interface and a raw HTTP client on 127.0.0.1.
#include "hostile_peer.h"
#include "proc_self.h"
#include "sdk_test_support.h"

#include "audio_fixtures.h"
#include "pelzo_terminal.h"

#include "pelzo/pelzo_sdk.h"

#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

using sdktest::Event;
using sdktest::Recorder;

namespace {

// Set once at static initialization, before any test here runs; every sdktest::nextAddress call is
// given this result, so the addresses the tests pick follow whatever enterLoopbackOnly reported.
const bool gPrivateNetwork = netns::enterLoopbackOnly();

// A raw response split at its first blank line. Both parts stay empty when the connection fails or
// no blank line arrives, and a test uses an empty head to mean that nothing answered on the port.
struct Reply {
    std::string head;
    std::string body;
};

// Sends one request per connection with Connection: close and reads until the peer closes. The
// body is whatever follows the headers, with no Content-Length or chunked decoding.
Reply httpGet(uint16_t port, const std::string& path) {
    Reply reply;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A 20 second receive time-out bounds each recv, so a server that never answers fails the test
    // instead of hanging it.
    timeval tv{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    // A refused connection returns the empty Reply, which callers can tell apart from any real
    // answer.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return reply;
    }
    const std::string request =
        "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string all;
    char buf[4096];
    ssize_t n = 0;
    // Ends on 0 (the peer closed) or -1 (the time-out or an error); bytes already read are kept
    // either way.
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0)
        all.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    // For "HTTP/1.1 200 OK\r\nA: b\r\n\r\n{}", head is "HTTP/1.1 200 OK\r\nA: b" without the
    // terminator and body is "{}".
    const auto split = all.find("\r\n\r\n");
    if (split != std::string::npos) {
        reply.head = all.substr(0, split);
        reply.body = all.substr(split + 4);
    }
    return reply;
}

// Tests compare this with the view's addr fields, which holds only if the view prints the same
// pointer in the same %p form.
std::string pointerText(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

// Every test starts with an empty recorder, an initialized SDK and a running view. TearDown
// expects pelzo_deinit to succeed, so a test that deinitializes on its own must call pelzo_init
// again before it ends.
class SdkRestTest : public ::testing::Test {
protected:
    void SetUp() override {
        Recorder::instance().clear();
        ASSERT_EQ(pelzo_init(), 0);
        port_ = startView();
        ASSERT_NE(port_, 0);
    }
    void TearDown() override { EXPECT_EQ(pelzo_deinit(), 0); }

    // Starts the view on a port of the system's choice and finds that port.
    static uint16_t startView() {
        // Port 0 lets the system choose, so the port is found by comparing the loopback listening
        // ports before and after the start.
        const std::set<uint16_t> before = sdktest::loopbackListenPorts();
        if (pelzo_start_rest_server("127.0.0.1", 0) != 0)
            return 0;
        std::set<uint16_t> after = sdktest::loopbackListenPorts();
        for (uint16_t p : before)
            after.erase(p);
        // With before {5000} and after {5000, 41234} the result is 41234. Two new ports, or none,
        // give 0, which SetUp rejects.
        return after.size() == 1 ? *after.begin() : 0;
    }

    rapidjson::Document getContexts() {
        const Reply reply = httpGet(port_, "/v1/ctx");
        // rfind with position 0 matches only at the start, so this checks a prefix.
        EXPECT_EQ(reply.head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply.head;
        EXPECT_NE(reply.head.find("application/json; charset=utf8"), std::string::npos)
            << reply.head;
        rapidjson::Document doc;
        // A body that does not parse is reported, and the document is still returned.
        doc.Parse(reply.body.c_str());
        EXPECT_FALSE(doc.HasParseError()) << reply.body;
        return doc;
    }

    uint16_t port_ = 0;
};

TEST_F(SdkRestTest, EmptySdkListsNoContexts) {
    // The bodies are compared as exact strings, so key order and spacing matter; a path below
    // /v1/ctx gets 404.
    EXPECT_EQ(httpGet(port_, "/v1/ctx").body, R"({"code":200,"message":"","data":[]})");
    const Reply other = httpGet(port_, "/v1/ctx/x");
    EXPECT_EQ(other.head.rfind("HTTP/1.1 404", 0), 0u) << other.head;
}

TEST_F(SdkRestTest, ContextsWithTerminalsInAddressOrderAndTheirSource) {
    pelzo_ctx* ctx = pelzo_ctx_create();
    ASSERT_NE(ctx, nullptr);
    // The names assume that each call returns a higher address than the one before, and the device
    // order checked below depends on that.
    const std::string low = sdktest::nextAddress(gPrivateNetwork);
    const std::string high = sdktest::nextAddress(gPrivateNetwork);
    // High is added first, with a password, and low second without one. A null password is listed
    // as the default value checked below.
    ASSERT_EQ(pelzo_ctx_add_dev(ctx, high.c_str(), "pw5"), 0);
    ASSERT_EQ(pelzo_ctx_add_dev(ctx, low.c_str(), nullptr), 0);
    ASSERT_EQ(pelzo_ctx_set_priority(ctx, 6), 0);

    rapidjson::Document doc = getContexts();
    ASSERT_TRUE(doc["data"].IsArray());
    ASSERT_EQ(doc["data"].Size(), 1u);
    const auto& c = doc["data"][0];
    // The context is identified by its own pointer, printed the same way pointerText prints it.
    EXPECT_EQ(std::string(c["addr"].GetString()), pointerText(ctx));
    EXPECT_EQ(c["priority"].GetInt(), 6);
    ASSERT_EQ(c["devices"].Size(), 2u);
    // Listed by address, not by the order of adding.
    EXPECT_EQ(std::string(c["devices"][0]["ip"].GetString()), low);
    EXPECT_EQ(std::string(c["devices"][1]["ip"].GetString()), high);
    EXPECT_EQ(std::string(c["devices"][0]["pwd"].GetString()), "574213");
    EXPECT_EQ(std::string(c["devices"][1]["pwd"].GetString()), "pw5");
    // A terminal that has not yet been heard from shows "-".
    EXPECT_EQ(std::string(c["devices"][0]["state"].GetString()), "-");
    EXPECT_EQ(std::string(c["capture_device"]["ip"].GetString()), "127.0.0.1");
    EXPECT_EQ(std::string(c["capture_device"]["pwd"].GetString()), "");
    // With no source connected, the src object is still written, with an empty addr and a zero
    // sample rate.
    EXPECT_EQ(std::string(c["src"]["addr"].GetString()), "");
    EXPECT_EQ(c["src"]["sample_rate"].GetInt(), 0);

    // A connected, opened source shows its file.
    audio_fixtures::TempDir dir;
    const std::string wav = dir.file("tone.wav");
    // 2.0 seconds at 48000 Hz mono; the view reports this as a duration of 2000.
    ASSERT_TRUE(audio_fixtures::writeSineWav(wav, 48000, 1, 2.0, 440));
    pelzo_src* src = pelzo_src_create();
    pelzo_ctx_connect_src(ctx, src);
    ASSERT_EQ(pelzo_src_open_url(src, wav.c_str()), 0);
    doc = getContexts();
    const auto& s = doc["data"][0]["src"];
    EXPECT_EQ(std::string(s["addr"].GetString()), pointerText(src));
    EXPECT_EQ(std::string(s["url"].GetString()), wav);
    EXPECT_EQ(s["duration"].GetInt(), 2000);
    EXPECT_EQ(s["sample_rate"].GetInt(), 48000);

    pelzo_ctx* other = pelzo_ctx_create();
    doc = getContexts();
    ASSERT_EQ(doc["data"].Size(), 2u);
    // std::less gives a total order even for pointers into unrelated objects. The view lists
    // contexts by ascending address, so the lower pointer must come first.
    const bool ctxFirst = std::less<const void*>()(ctx, other);
    EXPECT_EQ(std::string(doc["data"][0]["addr"].GetString()), pointerText(ctxFirst ? ctx : other));
    pelzo_src_destroy(src);
    pelzo_ctx_destroy(other);
    pelzo_ctx_destroy(ctx);
    // Destroying the source and both contexts empties the list.
    EXPECT_EQ(getContexts()["data"].Size(), 0u);
}

TEST_F(SdkRestTest, RefusedAndSilentTerminalsShowTheirState) {
    simpelzo::TerminalConfig config;
    config.address = sdktest::nextAddress(gPrivateNetwork);
    config.password = "not-the-default";
    config.refusalMessage = "wrong password";
    simpelzo::Terminal sim(config);
    std::string error;
    ASSERT_TRUE(sim.open(error)) << error;
    simpelzo::TerminalRunner runner({&sim});
    const std::string silent = sdktest::nextAddress(gPrivateNetwork);

    pelzo_ctx* ctx = pelzo_ctx_create();
    sdktest::recordAll(ctx);
    ASSERT_EQ(pelzo_ctx_add_dev(ctx, config.address.c_str(), nullptr), 0);
    ASSERT_EQ(pelzo_ctx_add_dev(ctx, silent.c_str(), nullptr), 0);
    // The first packet makes the terminal challenge this context.
    pelzo_ctx_set_ao_volume_all(ctx, 20);
    // The predicate returns the value check for the first event that matches, so a refusal first
    // seen with a value other than 1 makes that pass false.
    ASSERT_TRUE(Recorder::instance().waitFor([&](const std::vector<Event>& events) {
        for (const Event& e : events)
            if (e.kind == "state" && e.address == config.address && e.text == "wrong password")
                return e.value == 1;
        return false;
    }));

    rapidjson::Document doc = getContexts();
    ASSERT_EQ(doc["data"].Size(), 1u);
    const auto& devices = doc["data"][0]["devices"];
    ASSERT_EQ(devices.Size(), 2u);
    for (const auto& d : devices.GetArray()) {
        const std::string ip = d["ip"].GetString();
        if (ip == config.address) {
            // The refusing terminal shows "denied" and its message, while the address nobody
            // answers keeps "-" and an empty message.
            EXPECT_EQ(std::string(d["state"].GetString()), "denied");
            EXPECT_EQ(std::string(d["message"].GetString()), "wrong password");
        } else {
            EXPECT_EQ(ip, silent);
            EXPECT_EQ(std::string(d["state"].GetString()), "-");
            EXPECT_EQ(std::string(d["message"].GetString()), "");
        }
    }
    pelzo_ctx_destroy(ctx);
}

// A peer whose header line never ends is closed at the head bound; the view goes on
// answering and the process holds no more than before.
TEST_F(SdkRestTest, AnEndlessHeaderLineIsClosedAtTheBound) {
    // The memory and descriptor counts taken here are compared again once the peer has been
    // closed.
    const long rssBefore = procself::statusKiB("VmRSS");
    const int descriptors = procself::entries("/proc/self/fd");
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port_);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    const hostile::EndlessHeader r = hostile::sendEndlessHeader(fd);
    ::close(fd);
    EXPECT_TRUE(r.closed) << r.sent << " bytes taken without an end";
    // 16u << 20 is 16 MiB; the bound must cut the peer off well before that much is sent.
    EXPECT_LT(r.sent, 16u << 20);
    // Besides closing the connection, the view answers 413 first.
    EXPECT_EQ(r.answer.rfind("HTTP/1.1 413", 0), 0u) << r.answer.substr(0, 80);
    // statusKiB counts KiB, so 8 * 1024 allows 8 MiB of growth.
    EXPECT_LT(procself::statusKiB("VmRSS") - rssBefore, 8 * 1024);
    const Reply reply = httpGet(port_, "/v1/ctx");
    EXPECT_EQ(reply.head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply.head;
    // With the peer's socket closed, the count must match the one taken before it connected.
    EXPECT_EQ(procself::entries("/proc/self/fd"), descriptors);
}

// Keys come back in the order they were written, so comparing them with a vector also checks that
// order.
std::vector<std::string> keysOf(const rapidjson::Value& object) {
    std::vector<std::string> keys;
    for (const auto& m : object.GetObject())
        keys.emplace_back(m.name.GetString());
    return keys;
}

// The stream figures follow the written keys of every terminal and of the source. After a
// short file played to a terminal that logs in, one that refuses and one that never
// answers, they say what each terminal got and did.
TEST_F(SdkRestTest, StreamFiguresFollowTheWrittenKeys) {
    simpelzo::TerminalConfig accepting;
    accepting.address = sdktest::nextAddress(gPrivateNetwork);
    accepting.heartbeatIntervalMs = 50;
    accepting.challengeIntervalMs = 100;
    // A copy of the accepting config, so both terminals share the short intervals and differ only
    // in address and password.
    simpelzo::TerminalConfig refusing = accepting;
    refusing.address = sdktest::nextAddress(gPrivateNetwork);
    refusing.password = "not-the-default";
    simpelzo::Terminal simA(accepting), simR(refusing);
    std::string error;
    ASSERT_TRUE(simA.open(error)) << error;
    ASSERT_TRUE(simR.open(error)) << error;
    simpelzo::TerminalRunner runner({&simA, &simR});
    const std::string silent = sdktest::nextAddress(gPrivateNetwork);
    // Listens on the silent address and collects datagrams without ever replying.
    sdktest::UdpListener quiet(silent);
    ASSERT_TRUE(quiet.ok());

    pelzo_ctx* ctx = pelzo_ctx_create();
    sdktest::recordAll(ctx);
    for (const std::string& a : {accepting.address, refusing.address, silent})
        ASSERT_EQ(pelzo_ctx_add_dev(ctx, a.c_str(), nullptr), 0);
    audio_fixtures::TempDir dir;
    const std::string wav = dir.file("short.wav");
    ASSERT_TRUE(audio_fixtures::writeSineWav(wav, 48000, 1, 0.5, 440));
    pelzo_src* src = pelzo_src_create();
    sdktest::recordAll(src);
    pelzo_ctx_connect_src(ctx, src);
    ASSERT_EQ(pelzo_src_open_url(src, wav.c_str()), 0);
    ASSERT_TRUE(Recorder::instance().waitKind(src, "end", 1));
    // Captures address and failed by value, so the returned predicate stays valid after stateOf
    // returns.
    auto stateOf = [&](const std::string& address, int failed) {
        return [&, address, failed](const std::vector<Event>& events) {
            for (const Event& e : events)
                if (e.kind == "state" && e.address == address && e.value == failed)
                    return true;
            return false;
        };
    };
    ASSERT_TRUE(Recorder::instance().waitFor(stateOf(accepting.address, 0)));
    ASSERT_TRUE(Recorder::instance().waitFor(stateOf(refusing.address, 1)));
    const int frames = Recorder::instance().countKind(src, "frame");
    // 25 frames for 0.5 seconds of audio means each frame carries 20 ms.
    ASSERT_EQ(frames, 25);

    rapidjson::Document doc = getContexts();
    ASSERT_EQ(doc["data"].Size(), 1u);
    const auto& c = doc["data"][0];
    // capture_device and every terminal write the same keys in the same order.
    const std::vector<std::string> devKeys = {"ip",         "device_id",     "pwd",
                                              "state",      "message",       "packets_sent",
                                              "bytes_sent", "send_failures", "heartbeat_age_ms",
                                              "logins",     "refusals",      "not_responding"};
    EXPECT_EQ(keysOf(c),
              (std::vector<std::string>{"addr", "priority", "devices", "capture_device", "src"}));
    EXPECT_EQ(keysOf(c["capture_device"]), devKeys);
    EXPECT_EQ(keysOf(c["src"]),
              (std::vector<std::string>{"addr", "url", "duration", "offset", "sample_rate",
                                        "frames_late", "frames_skipped"}));
    // frames_late only has to read as an unsigned 64-bit value, while frames_skipped must be zero.
    EXPECT_GE(c["src"]["frames_late"].GetUint64(), 0u);
    EXPECT_EQ(c["src"]["frames_skipped"].GetUint64(), 0u);
    ASSERT_EQ(c["devices"].Size(), 3u);
    for (const auto& d : c["devices"].GetArray()) {
        EXPECT_EQ(keysOf(d), devKeys);
        const std::string ip = d["ip"].GetString();
        EXPECT_EQ(d["send_failures"].GetUint64(), 0u) << ip;
        EXPECT_EQ(d["not_responding"].GetInt(), 0) << ip;
        if (ip == silent) {
            const std::vector<std::string> got = quiet.drain();
            uint64_t bytes = 0;
            for (const std::string& g : got)
                bytes += g.size();
            // One datagram per frame reaches a terminal that never answers, so packets_sent equals
            // the number of frames.
            EXPECT_EQ(got.size(), size_t(frames));
            EXPECT_EQ(d["packets_sent"].GetUint64(), got.size());
            EXPECT_EQ(d["bytes_sent"].GetUint64(), bytes);
            // -1 marks a terminal that has never sent a heartbeat.
            EXPECT_EQ(d["heartbeat_age_ms"].GetInt64(), -1);
            EXPECT_EQ(d["logins"].GetInt(), 0);
            EXPECT_EQ(d["refusals"].GetInt(), 0);
            continue;
        }
        // Everything counted as sent reaches the terminal (replies may still be on their way).
        const uint64_t sent = d["packets_sent"].GetUint64();
        EXPECT_GE(sent, uint64_t(frames)) << ip;
        EXPECT_TRUE(
            (ip == accepting.address ? simA : simR).waitFor([&](const simpelzo::TerminalState& s) {
                return s.datagrams >= sent;
            }))
            << ip;
        EXPECT_GE(d["heartbeat_age_ms"].GetInt64(), 0) << ip;
        if (ip == accepting.address) {
            EXPECT_EQ(d["logins"].GetInt(), 1);
            EXPECT_EQ(d["refusals"].GetInt(), 0);
        } else {
            EXPECT_EQ(d["logins"].GetInt(), 0);
            // The refusing terminal may challenge more than once, so only a lower bound is
            // checked.
            EXPECT_GE(d["refusals"].GetInt(), 1);
        }
    }
    pelzo_src_destroy(src);
    pelzo_ctx_destroy(ctx);
}

// A second start returns 0 but leaves the first server in place: no new port is opened, even with
// another host and port.
TEST_F(SdkRestTest, SecondStartKeepsTheFirstServer) {
    const std::set<uint16_t> before = sdktest::loopbackListenPorts();
    EXPECT_EQ(pelzo_start_rest_server("127.0.0.1", 0), 0);
    EXPECT_EQ(pelzo_start_rest_server("0.0.0.0", 1), 0);
    EXPECT_EQ(sdktest::loopbackListenPorts(), before);
    EXPECT_EQ(httpGet(port_, "/v1/ctx").body, R"({"code":200,"message":"","data":[]})");

    // Bad arguments are refused, whatever state the view is in.
    EXPECT_EQ(pelzo_start_rest_server(nullptr, 0), 1);

    // The view goes with the worker and can be started again with a new one.
    ASSERT_EQ(pelzo_deinit(), 0);
    ASSERT_EQ(pelzo_init(), 0);
    // The old port no longer answers after pelzo_deinit, which the empty head shows.
    EXPECT_TRUE(httpGet(port_, "/v1/ctx").head.empty());
    port_ = startView();
    ASSERT_NE(port_, 0);
    EXPECT_EQ(httpGet(port_, "/v1/ctx").body, R"({"code":200,"message":"","data":[]})");
}

TEST(SdkRest, ListenFailureReturnsOneAndALaterStartWorks) {
    // A port this program holds already.
    const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Binding with a zero port lets the system pick one, and getsockname reads it back.
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    socklen_t len = sizeof sa;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&sa), &len);
    const int taken = ntohs(sa.sin_port);

    ASSERT_EQ(pelzo_init(), 0);
    // The held port and 70000, which does not fit in 16 bits, are both refused with 1. Neither
    // failure stops the later start on port 0.
    EXPECT_EQ(pelzo_start_rest_server("127.0.0.1", taken), 1);
    EXPECT_EQ(pelzo_start_rest_server("127.0.0.1", 70000), 1);
    EXPECT_EQ(pelzo_start_rest_server("127.0.0.1", 0), 0);
    ::close(holder);
    // The holder is already closed here, and pelzo_deinit must still report success with the view
    // running.
    EXPECT_EQ(pelzo_deinit(), 0);
}

} // namespace

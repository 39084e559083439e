// The simulated terminal's configuration requests, driven without sockets.
#include "config_service.h"

#include <gtest/gtest.h>

using namespace sim;

namespace {

// Flattens pairs into [key|value] runs in order, so one string comparison checks both the order
// and the content of a reply.
std::string text(const KeyValues& pairs) {
    std::string out;
    for (const auto& kv : pairs)
        out += "[" + kv.first + "|" + kv.second + "]";
    return out;
}

Terminal terminal() {
    Terminal t;
    t.bind = "127.0.0.1";
    t.keys = {{"DEV_ID", "T1"},
              {"HW_ADDR", "02:00:00:00:00:01"},
              {"PROTO", "static"},
              {"ADDRESS", "10.77.1.1"},
              {"NETMASK", "255.255.0.0"},
              {"GATEWAY", "10.77.0.254"},
              {"AI_VOLUME", "5"},
              {"AO_VOLUME", "7"},
              {"BOOT_SOUND", "1"},
              {"DEV_NAME", "hall"},
              {"WIFI_NAME", ""},
              {"WIFI_PWD", ""},
              {"REBOOT_AT", "03:00"},
              {"REBOOT_ENABLE", "0"},
              {"INPUT_DB_UPPER_BOUND", "14"},
              {"OUTPUT_DB_UPPER_BOUND", "0"},
              {"bcast-client/server.ip", "10.77.0.1"}};
    return t;
}

// The hw and id defaults are terminal()'s own, so a request reaches it unless a test passes other
// targets.
Datagram request(uint8_t code, KeyValues pairs, std::string hw = "02:00:00:00:00:01",
                 std::string id = "T1") {
    Datagram d;
    d.code = code;
    d.targetHwAddr = std::move(hw);
    d.targetDevId = std::move(id);
    d.pairs = std::move(pairs);
    return d;
}

} // namespace

TEST(SimConfig, AppliesAndAnswersEveryRequest) {
    // Each row gives the request code, the pairs sent, the whole reply in order and the keys
    // checked afterwards. The replies start with DEV_ID and for most codes carry the whole group
    // the code handles: 0x0A sends only AI_VOLUME, yet the reply also holds AO_VOLUME 7.
    const struct {
        uint8_t code;
        KeyValues sent;
        const char* reply;
        KeyValues state; // values the terminal holds afterwards
    } cases[] = {
        {0x02,
         {{"ADDRESS", "10.77.1.50"},
          {"GATEWAY", "10.77.0.1"},
          {"NETMASK", "255.255.255.0"},
          {"PROTO", "static"}},
         "[DEV_ID|T1][PROTO|static][ADDRESS|10.77.1.50][NETMASK|255.255.255.0]"
         "[GATEWAY|10.77.0.1][message|network config applied]",
         {{"ADDRESS", "10.77.1.50"}, {"NETMASK", "255.255.255.0"}}},
        {0x04,
         {{"bcast-client/server.port", "9000"}},
         "[DEV_ID|T1][bcast-client/server.port|9000][message|app config applied]",
         {{"bcast-client/server.port", "9000"}, {"bcast-client/server.ip", "10.77.0.1"}}},
        {0x04, {{"", "9000"}}, "[DEV_ID|T1][message|app config applied]", {}},
        {0x06, {}, "[DEV_ID|T1][message|sound played]", {}},
        {0x0A,
         {{"AI_VOLUME", "9"}},
         "[DEV_ID|T1][AI_VOLUME|9][AO_VOLUME|7][message|volume applied]",
         {{"AI_VOLUME", "9"}, {"AO_VOLUME", "7"}}},
        {0x0C,
         {{"BOOT_SOUND", "0"}},
         "[DEV_ID|T1][message|boot sound applied]",
         {{"BOOT_SOUND", "0"}}},
        {0x0E, {{"DEV_NAME", "大厅"}}, "[DEV_ID|T1][DEV_NAME|大厅]", {{"DEV_NAME", "大厅"}}},
        {0x12,
         {{"WIFI_NAME", "office"}, {"WIFI_PWD", "secret"}},
         "[DEV_ID|T1][WIFI_NAME|office][WIFI_PWD|secret][message|wifi connecting]",
         {{"WIFI_PWD", "secret"}}},
        {0x16,
         {{"OUTPUT_DB_UPPER_BOUND", "-3"}},
         "[DEV_ID|T1][INPUT_DB_UPPER_BOUND|14][OUTPUT_DB_UPPER_BOUND|-3]"
         "[message|db upper bound applied]",
         {{"OUTPUT_DB_UPPER_BOUND", "-3"}}},
        {0x18,
         {{"REBOOT_AT", "04:30"}, {"REBOOT_ENABLE", "1"}},
         "[DEV_ID|T1][REBOOT_AT|04:30][REBOOT_ENABLE|1][message|reboot schedule applied]",
         {{"REBOOT_AT", "04:30"}, {"REBOOT_ENABLE", "1"}}},
        {0x22, {}, "[DEV_ID|T1][FILESYSTEM_MESSAGE|ok]", {}},
    };
    // A fresh ConfigRequests and terminal for each row keep one case's changes from reaching the
    // next.
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.code));
        ConfigRequests config;
        Terminal t = terminal();
        Datagram reply;
        ASSERT_TRUE(config.answer(t, request(c.code, c.sent), &reply));
        // The reply code is the request code plus one, e.g. 0x0E is answered with 0x0F.
        EXPECT_EQ(reply.code, c.code + 1);
        EXPECT_EQ(text(reply.pairs), c.reply);
        for (const auto& kv : c.state) {
            ASSERT_NE(t.get(kv.first), nullptr) << kv.first;
            EXPECT_EQ(*t.get(kv.first), kv.second) << kv.first;
        }
        // No row may leave an empty key behind; the 0x04 row that sends an empty key checks that
        // the pair is dropped from both the reply and the state.
        EXPECT_EQ(t.get(""), nullptr);
    }
}

TEST(SimConfig, TakesOnlyRequestsAddressedToItAndAFailingCheckSaysWhy) {
    ConfigRequests config;
    Terminal t = terminal();
    Datagram reply;
    const KeyValues name = {{"DEV_NAME", "x"}};
    // A different hardware address is refused.
    EXPECT_FALSE(config.answer(t, request(0x0E, name, "02:00:00:00:00:02"), &reply));
    // A matching hardware address with another DEV_ID is refused too, so both targets must match.
    EXPECT_FALSE(config.answer(t, request(0x0E, name, "02:00:00:00:00:01", "T2"), &reply));
    // Empty targets do not reach this terminal with a configuration request.
    EXPECT_FALSE(config.answer(t, request(0x0E, name, "", ""), &reply));
    EXPECT_FALSE(config.answer(t, request(0x10, name), &reply)); // not a request code
    // None of the refused requests changed the name.
    EXPECT_EQ(*t.get("DEV_NAME"), "hall");

    // The 0x22 reply reports whatever FILESYSTEM_MESSAGE holds, so a failing check shows its own
    // text.
    t.set("FILESYSTEM_MESSAGE", "bad blocks on /data");
    ASSERT_TRUE(config.answer(t, request(0x22, {}), &reply));
    EXPECT_EQ(text(reply.pairs), "[DEV_ID|T1][FILESYSTEM_MESSAGE|bad blocks on /data]");
}

TEST(SimConfig, ARebootAnswersThenKeepsTheTerminalSilentForTheConfiguredTime) {
    int64_t now = 1000;
    // The constructor takes the silence after a reboot in the injected clock's units; the lambda
    // lets the test move time by hand.
    ConfigRequests config(3000);
    config.setClock([&] { return now; });
    Terminal t = terminal();
    Terminal other = terminal();
    Datagram reply;
    // The reboot request 0x08 itself is still answered before the silence begins.
    ASSERT_TRUE(config.answer(t, request(0x08, {}), &reply));
    EXPECT_EQ(text(reply.pairs), "[DEV_ID|T1][DEV_NAME|hall]");
    EXPECT_TRUE(config.silent(t));
    // Only the rebooted terminal object falls silent; another one built with the same keys is not
    // silent.
    EXPECT_FALSE(config.silent(other));
    EXPECT_FALSE(config.answer(t, request(0x06, {}), &reply));
    // At 1000 + 2999 the terminal is still silent and at 1000 + 3000 it is not, so the window ends
    // at reboot time plus 3000, that end excluded.
    now += 2999;
    EXPECT_TRUE(config.silent(t));
    now += 1;
    EXPECT_FALSE(config.silent(t));
    EXPECT_TRUE(config.answer(t, request(0x06, {}), &reply));
}

// "@ignore": a terminal that takes some requests and leaves others unanswered, so a
// manager's wait for an answer can be tested.
TEST(SimConfig, IgnoredRequestCodesAreNeitherAppliedNorAnswered) {
    ConfigRequests config;
    Terminal t = terminal();
    // The test expects "16" to cover request 0x16, so entries are read as hexadecimal with or
    // without 0x; the unreadable "nonsense" entry must not make the terminal fail.
    t.settings = {{"@ignore", "0x0A"}, {"@ignore", "16"}, {"@ignore", "nonsense"}};
    Datagram reply;
    EXPECT_FALSE(config.answer(t, request(0x0A, {{"AO_VOLUME", "40"}}), &reply));
    EXPECT_FALSE(config.answer(t, request(0x16, {{"INPUT_DB_UPPER_BOUND", "9"}}), &reply));
    EXPECT_EQ(*t.get("AO_VOLUME"), "7");
    EXPECT_EQ(*t.get("INPUT_DB_UPPER_BOUND"), "14");
    // A code not listed is applied and answered as usual.
    ASSERT_TRUE(config.answer(t, request(0x0E, {{"DEV_NAME", "lobby"}}), &reply));
    EXPECT_EQ(text(reply.pairs), "[DEV_ID|T1][DEV_NAME|lobby]");
    // @ignore counts as a terminal setting, held in settings rather than among the reported keys.
    EXPECT_TRUE(isTerminalSetting("@ignore"));
}

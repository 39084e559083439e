// The simulator's own datagram code against fixed byte vectors, so that it and the
// manager are checked against the same bytes from two independent sides.
#include "config_exchange.h"
#include "datagram.h"
#include "datagram_service.h"
#include "json_text.h"
#include "terminal.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace sim;

namespace {

// A scan request to no terminal. Bytes 2 to 7 hold code 0, fixed3 1, fixed4 0x0001 and payload
// length 0x0051 = 81; then 68 zero bytes of empty target fields complete the 76-byte header,
// giving 8 + 68 + 81 = 157 bytes.
std::string scanRequestAny() {
    std::string bytes("\x76\x69\x00\x01\x00\x01\x00\x51", 8);
    bytes.append(68, '\0');
    bytes += "config_key=bcast-client/server.ip;config_key=bcast-client/server.port;feature=any";
    return bytes;
}

// The same [key|value] flattening as the configuration tests use, so expected pairs read as one
// string.
std::string text(const KeyValues& pairs) {
    std::string out;
    for (const auto& kv : pairs)
        out += "[" + kv.first + "|" + kv.second + "]";
    return out;
}

} // namespace

TEST(SimDatagram, DecodesTheScanRequestOfAllTerminals) {
    const std::string bytes = scanRequestAny();
    ASSERT_EQ(bytes.size(), 157u);
    Datagram d;
    std::string why;
    ASSERT_TRUE(decode(bytes.data(), bytes.size(), &d, &why)) << why;
    EXPECT_EQ(d.code, 0x00);
    EXPECT_EQ(d.fixed3, 0x01);
    EXPECT_EQ(d.fixed4, 1);
    EXPECT_EQ(d.targetHwAddr, "");
    EXPECT_EQ(d.targetDevId, "");
    // A repeated key keeps all its values in payload order.
    EXPECT_EQ(d.values("config_key"),
              std::vector<std::string>({"bcast-client/server.ip", "bcast-client/server.port"}));
    EXPECT_EQ(d.values("feature"), std::vector<std::string>({"any"}));
    // Encoding the same request gives the same bytes back.
    EXPECT_EQ(encode(d), bytes);
}

TEST(SimDatagram, EncodesAReplyByteExact) {
    Datagram d;
    d.code = 0x01;
    d.targetHwAddr = "00:11:22:33:44:55:66:77"; // longer than its field: cut to 19
    d.targetDevId = "T1";
    d.pairs = {{"DEV_ID", "T1"}, {"DEV_NAME", "大厅"}};
    // Code 0x01 and payload length 0x0019 = 25, the UTF-8 size of the payload: 9 for DEV_ID=T1, 1
    // for the semicolon and 9 + 6 for DEV_NAME with two three-byte characters.
    std::string want("\x76\x69\x01\x01\x00\x01\x00\x19", 8);
    // The hardware field is 20 bytes: at most 19 characters and a closing zero.
    want += std::string("00:11:22:33:44:55:6") + '\0';
    // The device id field is 16 bytes, padded with zeros.
    want += std::string("T1") + std::string(14, '\0');
    // Reserved zero bytes end the 76-byte header: 8 + 20 + 16 + 32.
    want.append(32, '\0');
    want += "DEV_ID=T1;DEV_NAME=大厅";
    EXPECT_EQ(encode(d), want);
}

TEST(SimDatagram, RejectsMalformedDatagrams) {
    const std::string good = scanRequestAny();
    std::string wrongMagic = good;
    wrongMagic[1] = 'x';
    // 75 bytes is one short of the 76-byte header; one byte more or less than the declared 81
    // breaks the length check.
    const struct {
        std::string bytes;
        const char* why;
    } cases[] = {
        {good.substr(0, 75), "shorter than the header"},
        {wrongMagic, "wrong magic"},
        {good + "x", "payload length does not match"},
        {good.substr(0, 156), "payload length does not match"},
    };
    for (const auto& c : cases) {
        Datagram d;
        std::string why;
        EXPECT_FALSE(decode(c.bytes.data(), c.bytes.size(), &d, &why));
        EXPECT_EQ(why, c.why);
    }
}

TEST(SimDatagram, PayloadGrammar) {
    // Pairs split on ';' and a key from its value at the first '=', so a=b stays whole in the
    // value. Spaces around keys and values are trimmed but inner spaces and newlines are kept, a
    // key without '=' gets an empty value, and empty segments are dropped.
    const struct {
        const char* payload;
        const char* pairs;
    } cases[] = {
        {" A = b c ;B=1", "[A|b c][B|1]"},
        {"K=;L=2", "[K|][L|2]"},
        {"K=", ""},
        {"K;L=2", "[K|][L|2]"},
        {"A=1\n", "[A|1\n]"},
        {"WIFI_PWD=a=b", "[WIFI_PWD|a=b]"},
        {"A=1;;B=2;", "[A|1][B|2]"},
        {"", ""},
        {"DEV_NAME=大厅 音柱", "[DEV_NAME|大厅 音柱]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(parsePairs(c.payload, std::strlen(c.payload))), c.pairs) << c.payload;
}

TEST(SimScan, AnswersWithEveryKeyAndTheAskedConfigKeys) {
    // The reply lists each key the terminal has in its order, then each asked config_key it lacks
    // with an empty value; a config_key it already has is not repeated.
    Terminal t;
    t.keys = {{"DEV_ID", "T1"}, {"smart_poc/poc.server.ip", "1.2.3.4"}, {"F", "poc.s"}};
    Datagram request;
    request.pairs = {{"config_key", "smart_poc/poc.server.ip"},
                     {"config_key", "smart_poc.poc.server.port"},
                     {"feature", "poc.s"}};
    Datagram reply;
    ASSERT_TRUE(DatagramService::answerScan(t, request, &reply));
    EXPECT_EQ(text(reply.pairs),
              "[DEV_ID|T1][smart_poc/poc.server.ip|1.2.3.4][F|poc.s][smart_poc.poc.server.port|]");
}

TEST(SimFleet, TemplatesAndAddresses) {
    // {n} is index + 1 and {n:5} pads that to five digits; {ip} is the given address and {net} its
    // first three parts. {a|b|c} picks by index modulo the choices, 4 mod 3 = 1 giving b, and may
    // pick an empty choice. An unknown or unclosed brace stays as written.
    const struct {
        const char* tmpl;
        int index;
        const char* out;
    } cases[] = {
        {"SIM{n:5}", 0, "SIM00001"},     {"{n}", 41, "42"},   {"{ip}", 0, "10.77.1.9"},
        {"{net}.254", 0, "10.77.1.254"}, {"{a|b|c}", 4, "b"}, {"{aoip.p|}", 1, ""},
        {"{unknown}", 0, "{unknown}"},   {"x{", 0, "x{"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expand(c.tmpl, c.index, "10.77.1.9"), c.out) << c.tmpl;
    std::string ip;
    ASSERT_TRUE(nextAddress("10.77.1.253", 1, &ip));
    EXPECT_EQ(ip, "10.77.1.254");
    ASSERT_TRUE(nextAddress("10.77.1.254", 1, &ip));
    EXPECT_EQ(ip, "10.77.2.1");
    EXPECT_FALSE(nextAddress("nope", 1, &ip));
}

TEST(SimFleet, FileFormat) {
    const std::string file = "# two terminals and a generated pair\n"
                             "[terminal]\n"
                             "@bind = 10.77.1.1\n"
                             "DEV_ID = T1\n"
                             "DEV_NAME = 大厅 音柱\n"
                             "WIFI_PWD = a=b\n"
                             "\n"
                             "[terminal]\n"
                             "ADDRESS = 10.77.1.2\n"
                             "[generate]\n"
                             "@count = 2\n"
                             "@first = 10.77.2.1\n"
                             "F = {aoip.p|aoip.c}\n"
                             "@unset = ICCID\n";
    Fleet fleet;
    std::string error;
    ASSERT_TRUE(loadFleet(file, &fleet, &error)) << error;
    // Two listed terminals plus @count = 2 generated ones make four.
    ASSERT_EQ(fleet.size(), 4u);
    EXPECT_EQ(fleet[0].bind, "10.77.1.1");
    EXPECT_EQ(*fleet[0].get("DEV_NAME"), "大厅 音柱");
    EXPECT_EQ(*fleet[0].get("WIFI_PWD"), "a=b");
    // Without @bind, the ADDRESS key serves as the bind address.
    EXPECT_EQ(fleet[1].bind, "10.77.1.2");
    EXPECT_EQ(fleet[1].get("DEV_ID"), nullptr);
    EXPECT_EQ(fleet[3].bind, "10.77.2.2");
    // {aoip.p|aoip.c} at index 1 picks aoip.c.
    EXPECT_EQ(*fleet[3].get("F"), "aoip.c");
    EXPECT_EQ(*fleet[3].get("DEV_ID"), "SIM00002");
    EXPECT_EQ(*fleet[3].get("ADDRESS"), "10.77.2.2");
    // @unset = ICCID leaves the generated terminals without that key.
    EXPECT_EQ(fleet[3].get("ICCID"), nullptr);

    // An error names its line, or for checks over a whole section the line of the section's
    // header.
    const struct {
        const char* text;
        const char* error;
    } bad[] = {
        {"DEV_ID = x\n", "line 1: expected [terminal] or [generate] first"},
        {"[terminal]\nDEV_ID\n", "line 2: expected KEY = VALUE"},
        {"[terminal]\nDEV_ID = x\n", "section at line 1: a terminal needs @bind or ADDRESS"},
        {"[generate]\n@count = 3\n", "section at line 1: [generate] needs @count and @first"},
        {"[terminal]\n@colour = red\n", "line 2: unknown directive @colour"},
    };
    for (const auto& b : bad) {
        Fleet f;
        std::string e;
        EXPECT_FALSE(loadFleet(b.text, &f, &e));
        EXPECT_EQ(e, b.error);
    }
}

TEST(SimFleet, ExportRefusalDirective) {
    Fleet fleet;
    std::string error;
    // In [generate], @export-refusal goes to each generated terminal; a terminal that does not set
    // it has none.
    ASSERT_TRUE(loadFleet("[terminal]\n@bind = 10.77.1.1\n@export-refusal = store busy\n"
                          "[generate]\n@count = 2\n@first = 10.77.2.1\n@export-refusal = x\n"
                          "[terminal]\n@bind = 10.77.1.2\n",
                          &fleet, &error))
        << error;
    ASSERT_EQ(fleet.size(), 4u);
    const auto refusal = [&](size_t i) {
        const std::string* r = fleet[i].setting("@export-refusal");
        return r ? *r : std::string("(none)");
    };
    EXPECT_EQ(refusal(0), "store busy");
    EXPECT_EQ(refusal(1), "x");
    EXPECT_EQ(refusal(2), "x");
    EXPECT_EQ(refusal(3), "(none)");
    // The directive is no key the terminal reports.
    EXPECT_EQ(fleet[0].get("@export-refusal"), nullptr);
}

// Nested values are read and written back with their members in order and their numbers
// as written, so a section imported is handed out again byte for byte.
TEST(SimJson, ValuesRoundTripAsWritten) {
    // Duplicate members, escapes and exponents must survive a parse, write and parse cycle; the
    // check compares written text, not trees.
    const char* texts[] = {
        R"({"data":[{"source":"gpio_info","value":[{"num":1,"default_value":-0.5e3,"x":null}]}]})",
        R"([1,"a",true,false,null,{},[]])",
        R"({"b":1,"a":2,"b":3})",
        R"("\u00e9\n")",
        "12",
    };
    for (const char* t : texts) {
        JsonNode node;
        std::string error;
        ASSERT_TRUE(parseJson(t, &node, &error)) << t << ": " << error;
        JsonNode again;
        ASSERT_TRUE(parseJson(writeJson(node), &again, &error)) << error;
        EXPECT_EQ(writeJson(again), writeJson(node));
    }
    JsonNode node;
    std::string error;
    // Writing drops the whitespace, and a number keeps its text, so item 1 reads "2".
    ASSERT_TRUE(parseJson(" {\"a\" : [ 1 , 2 ] }\n", &node, &error));
    EXPECT_EQ(writeJson(node), R"({"a":[1,2]})");
    EXPECT_EQ(node.member("a")->items[1].text, "2");
    EXPECT_EQ(node.member("b"), nullptr);

    const struct {
        std::string text;
        const char* error;
    } bad[] = {
        {"", "a value expected"},
        {"{", "a string expected"},
        {"[1,]", "a value expected"},
        {"{\"a\":1}x", "text after the value"},
        {"[01]", "a value expected"},
        {"[1.]", "a value expected"},
        {"[-]", "a value expected"},
        {"[0x1F]", "a value expected"},
        {"[-inf]", "a value expected"},
        {"[tru]", "a value expected"},
        {std::string(maxJsonDepth + 1, '[') + std::string(maxJsonDepth + 1, ']'),
         "values nested too deep"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.text);
        EXPECT_FALSE(parseJson(b.text, &node, &error));
        // Only the text before " at byte" is compared, so error positions can change without
        // breaking the test.
        EXPECT_EQ(error.substr(0, error.find(" at byte")), b.error);
    }
    // Exactly maxJsonDepth levels still parse, while one more is refused.
    const std::string deepest = std::string(maxJsonDepth, '[') + std::string(maxJsonDepth, ']');
    EXPECT_TRUE(parseJson(deepest, &node, &error)) << error;
}

TEST(SimConfigSections, StartFromTheTerminalsKeys) {
    Terminal t;
    t.bind = "10.77.1.1";
    t.keys = {{"DEV_NAME", "hall"},
              {"AI_VOLUME", "30"},
              {"AO_VOLUME", "x"},
              {"F", "aoip.p,aoip.x"},
              {"WIFI_NAME", "office"}};
    const std::vector<JsonNode> sections = ConfigExchange::initialSections(t);
    std::vector<std::string> names;
    for (const JsonNode& s : sections)
        names.push_back(s.member("source")->text);
    EXPECT_EQ(names, (std::vector<std::string>{"daemon_config", "daemon_app", "pelzo", "net_manage",
                                               "dev_conf", "gpio_info"}));
    // AI_VOLUME "30" becomes the number 30 here, and boot_sound is false because the terminal has
    // no BOOT_SOUND key.
    EXPECT_EQ(writeJson(sections[2]),
              R"({"source":"pelzo","value":[{"name":"pelzo","key":"password","value":"574213",)"
              R"("ai_volume":30,"boot_sound":false}]})");
    EXPECT_EQ(writeJson(*sections[1].member("value")),
              R"([{"name":"pelzo","enable":true},{"name":"speech","enable":true}])");
    // With no ADDRESS key the net_manage section takes its address from bind, and its ssid from
    // WIFI_NAME.
    EXPECT_NE(writeJson(sections[3]).find(R"("address":"10.77.1.1")"), std::string::npos);
    EXPECT_NE(writeJson(sections[3]).find(R"("ssid":"office")"), std::string::npos);
}

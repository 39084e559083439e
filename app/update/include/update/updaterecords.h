// Public: the JSON records of a terminal's REST update calls (login, update-source
// settings, app list, update request), in the key order terminals expect. Replies derive
// from ReplyBase ("code", "message") and add "value".
#pragma once

#include "rest/rest.h"

#include <cstdint>
#include <string>
#include <vector>

// POST "/rest/login".
struct LoginReq : vo::JsonClient {
    std::string user_name;
    std::string password;

    void encode(vo::JsonEncodeVisitor& v) const override;
    void decode(vo::JsonDecodeVisitor& v) override;
};

struct LoginRes : ReplyBase {
    struct Value : vo::JsonClient {
        std::string cross_arch;
        std::string cross_subtype;
        bool logged_in = false;
        std::string token;
        std::string user_name;
        bool fn_kub = false;

        void encode(vo::JsonEncodeVisitor& v) const override;
        void decode(vo::JsonDecodeVisitor& v) override;
    };
    Value value;

    void encode(vo::JsonEncodeVisitor& v) const override;
    void decode(vo::JsonDecodeVisitor& v) override;
};

// GET "/rest/get_kub_config"; its value alone is the body of POST "/rest/set_kub_config".
struct KubDaemonConfig : ReplyBase {
    struct Value : vo::JsonClient {
        std::int32_t hole_enable = 0;
        std::int32_t hole_idle_timeout = 0;
        std::string hole_server_ip;
        std::int32_t hole_server_port = 0;
        std::string server_ip;
        std::int32_t server_port = 0;

        void encode(vo::JsonEncodeVisitor& v) const override;
        void decode(vo::JsonDecodeVisitor& v) override;
    };
    Value value;

    void encode(vo::JsonEncodeVisitor& v) const override;
    void decode(vo::JsonDecodeVisitor& v) override;
};

// GET "/rest/list_apps".
struct ListAppsRes : ReplyBase {
    struct Value : vo::JsonClient {
        bool always_enabled = false;
        std::string desc;
        std::int32_t downloaded_size = 0;
        bool enable = false;
        std::string logged_account;
        bool logged_in = false;
        std::string name;
        bool new_downloaded = false;
        std::string new_md5;
        std::int32_t new_size = 0;
        std::string new_version;
        std::int32_t pid = 0;
        bool updating = false;
        std::string version;
        bool write_log = false;
        // Not on the wire: whether this run asked the terminal to update this app.
        bool requested = false;

        void encode(vo::JsonEncodeVisitor& v) const override;
        void decode(vo::JsonDecodeVisitor& v) override;
    };
    std::vector<Value> value;

    void encode(vo::JsonEncodeVisitor& v) const override;
    void decode(vo::JsonDecodeVisitor& v) override;
};

// POST "/rest/update_app".
struct UpdateAppReq : vo::JsonClient {
    std::string name;

    void encode(vo::JsonEncodeVisitor& v) const override;
    void decode(vo::JsonDecodeVisitor& v) override;
};

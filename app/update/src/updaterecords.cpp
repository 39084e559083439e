/*
 * Gives each REST record its encode and decode methods by running one shared field list against a
 * JSON visitor. Each helper template takes the record as Self, which is const when encoding and
 * mutable when decoding. It calls visit with a JSON key and a member, in a fixed order. One list
 * therefore serves both directions, and keys cannot drift between them. Reply records first let
 * ReplyBase visit its own fields, then visit their payload under the key "value".
 */
#include "update/updaterecords.h"

namespace {

// One field list per record, walked in both directions.
template <typename Self, typename Visitor> void loginReqFields(Self& self, Visitor& v) {
    // The string literal is the JSON key and is independent of the member name, so renaming a
    // member keeps the wire format.
    v.visit("user_name", self.user_name);
    v.visit("password", self.password);
}

template <typename Self, typename Visitor> void loginValueFields(Self& self, Visitor& v) {
    v.visit("cross_arch", self.cross_arch);
    v.visit("cross_subtype", self.cross_subtype);
    v.visit("logged_in", self.logged_in);
    v.visit("token", self.token);
    v.visit("user_name", self.user_name);
    v.visit("fn_kub", self.fn_kub);
}

template <typename Self, typename Visitor> void kubValueFields(Self& self, Visitor& v) {
    v.visit("hole_enable", self.hole_enable);
    v.visit("hole_idle_timeout", self.hole_idle_timeout);
    v.visit("hole_server_ip", self.hole_server_ip);
    v.visit("hole_server_port", self.hole_server_port);
    v.visit("server_ip", self.server_ip);
    v.visit("server_port", self.server_port);
}

template <typename Self, typename Visitor> void appValueFields(Self& self, Visitor& v) {
    // Adding a field to the app record means one visit line here, and encode and decode both pick
    // it up.
    v.visit("always_enabled", self.always_enabled);
    v.visit("desc", self.desc);
    v.visit("downloaded_size", self.downloaded_size);
    v.visit("enable", self.enable);
    v.visit("logged_account", self.logged_account);
    v.visit("logged_in", self.logged_in);
    v.visit("name", self.name);
    v.visit("new_downloaded", self.new_downloaded);
    v.visit("new_md5", self.new_md5);
    v.visit("new_size", self.new_size);
    v.visit("new_version", self.new_version);
    v.visit("pid", self.pid);
    v.visit("updating", self.updating);
    v.visit("version", self.version);
    v.visit("write_log", self.write_log);
}

} // namespace

// The same helper serves both directions: *this is const here and mutable in decode, which selects
// the matching Self.
void LoginReq::encode(vo::JsonEncodeVisitor& v) const {
    loginReqFields(*this, v);
}
void LoginReq::decode(vo::JsonDecodeVisitor& v) {
    loginReqFields(*this, v);
}

void LoginRes::Value::encode(vo::JsonEncodeVisitor& v) const {
    loginValueFields(*this, v);
}
void LoginRes::Value::decode(vo::JsonDecodeVisitor& v) {
    loginValueFields(*this, v);
}
void LoginRes::encode(vo::JsonEncodeVisitor& v) const {
    // ReplyBase's fields are visited before the payload, at the same object level as "value".
    ReplyBase::encode(v);
    v.visit("value", value);
}
void LoginRes::decode(vo::JsonDecodeVisitor& v) {
    ReplyBase::decode(v);
    v.visit("value", value);
}

void KubDaemonConfig::Value::encode(vo::JsonEncodeVisitor& v) const {
    kubValueFields(*this, v);
}
void KubDaemonConfig::Value::decode(vo::JsonDecodeVisitor& v) {
    kubValueFields(*this, v);
}
void KubDaemonConfig::encode(vo::JsonEncodeVisitor& v) const {
    ReplyBase::encode(v);
    v.visit("value", value);
}
void KubDaemonConfig::decode(vo::JsonDecodeVisitor& v) {
    ReplyBase::decode(v);
    v.visit("value", value);
}

void ListAppsRes::Value::encode(vo::JsonEncodeVisitor& v) const {
    appValueFields(*this, v);
}
void ListAppsRes::Value::decode(vo::JsonDecodeVisitor& v) {
    appValueFields(*this, v);
}
void ListAppsRes::encode(vo::JsonEncodeVisitor& v) const {
    ReplyBase::encode(v);
    v.visit("value", value);
}
void ListAppsRes::decode(vo::JsonDecodeVisitor& v) {
    ReplyBase::decode(v);
    v.visit("value", value);
}

void UpdateAppReq::encode(vo::JsonEncodeVisitor& v) const {
    // This request has a single key, so encode and decode visit it directly without a helper.
    v.visit("name", name);
}
void UpdateAppReq::decode(vo::JsonDecodeVisitor& v) {
    v.visit("name", name);
}

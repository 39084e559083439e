/*
 * Routes every encode and decode through one visit template per record, so both directions use the
 * same JSON keys in the same order. The free functions build on those records. exportConfiguration
 * posts an export request through the given blocking call, decodes the answer, checks its code and
 * writes the sections to a file. readExportFile, recognisedSections and importRequest turn such a
 * file back into an import body, which importToTerminals posts to each address in turn. Two static
 * tables fix the export groups and the recognised section names, and importSectionIndex is the
 * lookup both import steps share.
 */
#include "services/configexchange.h"

#include "shell/savefile.h"

#include <QCoreApplication>

namespace settings = tesmo::settings;

namespace {

// Both directions visit the same members in the same order.
template <typename V, typename R> void visitExportFlags(V& v, R& r) {
    // These keys are the JSON member names of the request body; encode and decode read this one
    // list, so they cannot drift apart.
    v.visit("export_daemon", r.exportDaemon);
    v.visit("export_net_manage", r.exportNetManage);
    v.visit("export_pelzo", r.exportPelzo);
    v.visit("export_dev_conf", r.exportDevConf);
    v.visit("export_gpio_definition", r.exportGpioDefinition);
}

// JSON keys are snake_case while members are camelCase; a renamed key changes here only, since
// both directions share this list.
template <typename V, typename R> void visitItem(V& v, R& r) {
    v.visit("name", r.name);
    v.visit("key", r.key);
    v.visit("value", r.value);
    v.visit("description", r.description);
    v.visit("type", r.type);
    v.visit("log_level", r.logLevel);
    v.visit("ai_volume", r.aiVolume);
    v.visit("ao_volume", r.aoVolume);
    v.visit("boot_sound", r.bootSound);
    v.visit("enable", r.enable);
    v.visit("net_manager_wifi", r.netManagerWifi);
    v.visit("net_manage_4g", r.netManage4g);
    v.visit("net_manage_4g_rndis", r.netManage4gRndis);
    v.visit("net_manage_bridge", r.netManageBridge);
    v.visit("apn", r.apn);
    v.visit("num", r.num);
    v.visit("default_value", r.defaultValue);
    v.visit("ssid", r.ssid);
    v.visit("psk", r.psk);
    v.visit("auto_conn", r.autoConn);
    v.visit("address", r.address);
}

// Looks up, at run time and in the given context, the strings marked with QT_TRANSLATE_NOOP
// elsewhere in this file.
QString translated(const char* context, const char* text) {
    return QCoreApplication::translate(context, text);
}

} // namespace

void ExportDeviceReq::encode(vo::JsonEncodeVisitor& v) const {
    visitExportFlags(v, *this);
}
void ExportDeviceReq::decode(vo::JsonDecodeVisitor& v) {
    visitExportFlags(v, *this);
}

void DevInfoItem::encode(vo::JsonEncodeVisitor& v) const {
    visitItem(v, *this);
}
void DevInfoItem::decode(vo::JsonDecodeVisitor& v) {
    visitItem(v, *this);
}

// A section's name goes under "source" and its items under "value", each item through visitItem.
void DevInfoSection::encode(vo::JsonEncodeVisitor& v) const {
    v.visit("source", source);
    v.visit("value", value);
}
void DevInfoSection::decode(vo::JsonDecodeVisitor& v) {
    v.visit("source", source);
    v.visit("value", value);
}

// The base's members are visited first, then the sections under "data".
void ExportDevInfoResp::encode(vo::JsonEncodeVisitor& v) const {
    ReplyBase::encode(v);
    v.visit("data", data);
}
void ExportDevInfoResp::decode(vo::JsonDecodeVisitor& v) {
    ReplyBase::decode(v);
    v.visit("data", data);
}

void ExportDevInfoSave::encode(vo::JsonEncodeVisitor& v) const {
    v.visit("data", data);
}
void ExportDevInfoSave::decode(vo::JsonDecodeVisitor& v) {
    v.visit("data", data);
}

void JsonFileData::encode(vo::JsonEncodeVisitor& v) const {
    v.visit("data", data);
}
void JsonFileData::decode(vo::JsonDecodeVisitor& v) {
    v.visit("data", data);
}

// The import body names its list "info", not "data" as the file does, so a file's sections are
// copied into this record rather than sent as read.
void ImportDevInfoReq::encode(vo::JsonEncodeVisitor& v) const {
    v.visit("info", info);
}
void ImportDevInfoReq::decode(vo::JsonDecodeVisitor& v) {
    v.visit("info", info);
}

// Built once on first call. Each entry ties a label to a flag member of ExportDeviceReq and to the
// setting that keeps its box; this order is the order of the dialog's boxes and grid rows.
const std::array<ExportGroup, 5>& exportGroups() {
    static const std::array<ExportGroup, 5> groups = {{
        {QT_TRANSLATE_NOOP("ExportInfoDlg", "kub_daemon: "), &ExportDeviceReq::exportDaemon,
         settings::daemonExport},
        {QT_TRANSLATE_NOOP("ExportInfoDlg", "net_manage: "), &ExportDeviceReq::exportNetManage,
         settings::netManageExport},
        {QT_TRANSLATE_NOOP("ExportInfoDlg", "pelzo: "), &ExportDeviceReq::exportPelzo,
         settings::pelzoExport},
        {QT_TRANSLATE_NOOP("ExportInfoDlg", "dev_conf: "), &ExportDeviceReq::exportDevConf,
         settings::devConfExport},
        {QT_TRANSLATE_NOOP("ExportInfoDlg", "gpio: "), &ExportDeviceReq::exportGpioDefinition,
         settings::gpioExport},
    }};
    return groups;
}

// Names here are matched whole by importSectionIndex, and their order sets the order of the import
// boxes and of recognisedSections' result.
const std::array<ImportSection, 6>& importSections() {
    static const std::array<ImportSection, 6> sections = {{
        {"daemon_config", QT_TRANSLATE_NOOP("ImportInfoDlg", "kub_daemon config: ")},
        {"daemon_app", QT_TRANSLATE_NOOP("ImportInfoDlg", "kub_daemon app: ")},
        {"pelzo", QT_TRANSLATE_NOOP("ImportInfoDlg", "pelzo: ")},
        {"net_manage", QT_TRANSLATE_NOOP("ImportInfoDlg", "net_manage: ")},
        {"dev_conf", QT_TRANSLATE_NOOP("ImportInfoDlg", "dev_conf: ")},
        {"gpio_info", QT_TRANSLATE_NOOP("ImportInfoDlg", "gpio: ")},
    }};
    return sections;
}

// Linear search; an empty or unknown name gives -1, and names are compared whole, so "gpio" does
// not match "gpio_info".
int importSectionIndex(const std::string& source) {
    const auto& sections = importSections();
    for (size_t i = 0; i < sections.size(); ++i)
        if (source == sections[i].source)
            return int(i);
    return -1;
}

std::string exportUrl(const QString& address) {
    return "http://" + address.toStdString() + ":8080/v1/export_info";
}

std::string importUrl(const QString& address) {
    return "http://" + address.toStdString() + ":8080/v1/import_info";
}

ExportResult exportConfiguration(const QString& address, const ExportDeviceReq& request,
                                 const QString& path, const BlockingCall& call) {
    ExportResult result;
    std::string reply;
    std::string error;
    // A failed call leaves stage at its default, RequestFailed, with the call's error text as the
    // notice.
    if (!call(exportUrl(address), vo::toJson(request), reply, error)) {
        result.notice = QString::fromStdString(error);
        return result;
    }
    ExportDevInfoResp response;
    // error is reused for the decoding message; an answer that does not decode is BadReply.
    if (!vo::fromJson(error, response, reply)) {
        result.stage = ExportResult::BadReply;
        result.notice = QString::fromStdString(error);
        return result;
    }
    // Only code 200 goes on to the save; any other code makes the terminal's message the notice.
    if (response.code != 200) {
        result.stage = ExportResult::Refused;
        result.notice = QString::fromStdString(response.message);
        return result;
    }
    // Moving the sections into the file record drops the answer's code and message; the true
    // argument asks toJson for the indented form.
    ExportDevInfoSave file;
    file.data = std::move(response.data);
    const std::string text = vo::toJson(file, true);
    // Each SaveResult maps to the stage of the same name, and the notice names the path, e.g.
    // "write /tmp/a.json failed" before translation.
    switch (saveFileAtomically(path, QByteArray::fromStdString(text), false)) {
    case SaveResult::OpenFailed:
        result.stage = ExportResult::OpenFailed;
        result.notice =
            translated("ExportInfoDlg", QT_TRANSLATE_NOOP("ExportInfoDlg", "open %1 failed"))
                .arg(path);
        break;
    case SaveResult::WriteFailed:
        result.stage = ExportResult::WriteFailed;
        result.notice =
            translated("ExportInfoDlg", QT_TRANSLATE_NOOP("ExportInfoDlg", "write %1 failed"))
                .arg(path);
        break;
    case SaveResult::Saved:
        result.stage = ExportResult::Saved;
        break;
    }
    return result;
}

// Resets *file first, so a failed read leaves no sections from an earlier one; *error is written
// only on failure.
bool readExportFile(const QByteArray& content, JsonFileData* file, std::string* error) {
    *file = JsonFileData();
    std::string message;
    if (!vo::fromJson(message, *file,
                      std::string_view(content.constData(), size_t(content.size())))) {
        *error = message;
        return false;
    }
    return true;
}

std::vector<std::string> recognisedSections(const JsonFileData& file) {
    // One flag per recognised name collapses duplicates: a file holding "pelzo" twice and then
    // "daemon_config" gives {"daemon_config", "pelzo"}, in table order whatever the file order.
    std::vector<bool> present(importSections().size(), false);
    for (const ImportDevInfo& section : file.data) {
        const int i = importSectionIndex(section.source);
        if (i >= 0)
            present[size_t(i)] = true;
    }
    std::vector<std::string> out;
    for (size_t i = 0; i < present.size(); ++i)
        if (present[i])
            out.emplace_back(importSections()[i].source);
    return out;
}

ImportDevInfoReq importRequest(const JsonFileData& file,
                               const std::function<bool(const std::string& source)>& chosen) {
    ImportDevInfoReq request;
    // Unrecognised sections are skipped before chosen is asked, so chosen never sees an unknown
    // name; repeated chosen sections are all kept, in file order.
    for (const ImportDevInfo& section : file.data)
        if (importSectionIndex(section.source) >= 0 && chosen(section.source))
            request.info.push_back(section);
    return request;
}

void importToTerminals(const QStringList& addresses, const std::string& body,
                       const BlockingCall& call,
                       const std::function<void(int position, const QString& notice)>& report,
                       const std::function<bool()>& stopRequested) {
    for (int i = 0; i < addresses.size(); ++i) {
        // Checked before each call, so a stop takes effect between terminals, never during one;
        // terminals not reached get no report.
        if (stopRequested && stopRequested())
            return;
        std::string reply;
        std::string error;
        // The same body goes to every address; a failed call is reported, and the run moves on to
        // the next address.
        if (!call(importUrl(addresses[i]), body, reply, error)) {
            report(i, QString::fromStdString(error));
            continue;
        }
        ImportDevInfoResp response;
        // The code is not examined, so a terminal answering with an error code still reports just
        // its message.
        if (!vo::fromJson(error, response, reply))
            report(i, QString::fromStdString(error));
        else
            report(i, QString::fromStdString(response.message));
    }
}

// Public: configuration export and import of terminals, without a window. A terminal hands
// out its configuration as sections over its REST interface (POST "/v1/export_info") and
// takes sections back (POST "/v1/import_info"). The export and import dialogs and the
// command line share these records and runs. Sections and items pass through unchanged:
// every item member is optional and stays absent when the terminal sent none.
#pragma once

#include "rest/rest.h"
#include "shell/app_settings.h"
#include "vo/json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The request body of an export: which groups of sections to hand out.
struct ExportDeviceReq : vo::JsonClient {
    bool exportDaemon = false;
    bool exportNetManage = false;
    bool exportPelzo = false;
    bool exportDevConf = false;
    bool exportGpioDefinition = false;

    void encode(vo::JsonEncodeVisitor& v) const override;
    void decode(vo::JsonDecodeVisitor& v) override;
};

// One item of a section; the terminal decides which members it carries.
struct DevInfoItem : vo::JsonClient {
    std::shared_ptr<std::string> name;
    std::shared_ptr<std::string> key;
    std::shared_ptr<std::string> value;
    std::shared_ptr<std::string> description;
    std::shared_ptr<std::string> type;
    std::shared_ptr<std::string> logLevel;
    std::shared_ptr<int> aiVolume;
    std::shared_ptr<int> aoVolume;
    std::shared_ptr<bool> bootSound;
    std::shared_ptr<bool> enable;
    std::shared_ptr<int> netManagerWifi;
    std::shared_ptr<int> netManage4g;
    std::shared_ptr<int> netManage4gRndis;
    std::shared_ptr<int> netManageBridge;
    std::shared_ptr<std::string> apn;
    std::shared_ptr<int> num;
    std::shared_ptr<int> defaultValue;
    std::shared_ptr<std::string> ssid;
    std::shared_ptr<std::string> psk;
    std::shared_ptr<int> autoConn;
    std::shared_ptr<std::string> address;

    void encode(vo::JsonEncodeVisitor& v) const override;
    void decode(vo::JsonDecodeVisitor& v) override;
};

// One configuration section: its name ("source") and its items ("value").
struct DevInfoSection : vo::JsonClient {
    using Item = DevInfoItem;
    std::string source;
    std::vector<Item> value;

    void encode(vo::JsonEncodeVisitor& v) const override;
    void decode(vo::JsonDecodeVisitor& v) override;
};
// A section as an export answers it, and as an import sends it.
struct ExportDevInfo : DevInfoSection {};
struct ImportDevInfo : DevInfoSection {};

// The answer to an export: ReplyBase's code and message, then the sections.
struct ExportDevInfoResp : ReplyBase {
    std::vector<ExportDevInfo> data;

    void encode(vo::JsonEncodeVisitor& v) const override;
    void decode(vo::JsonDecodeVisitor& v) override;
};

// The export file, {"data":[section,...]}, printed with four-space indentation.
struct ExportDevInfoSave : vo::JsonClient {
    std::vector<ExportDevInfo> data;

    void encode(vo::JsonEncodeVisitor& v) const override;
    void decode(vo::JsonDecodeVisitor& v) override;
};

// The same file read for an import.
struct JsonFileData : vo::JsonClient {
    std::vector<ImportDevInfo> data;

    void encode(vo::JsonEncodeVisitor& v) const override;
    void decode(vo::JsonDecodeVisitor& v) override;
};

// The request body of an import.
struct ImportDevInfoReq : vo::JsonClient {
    std::vector<ImportDevInfo> info;

    void encode(vo::JsonEncodeVisitor& v) const override;
    void decode(vo::JsonDecodeVisitor& v) override;
};

// The answer to an import; its code is not examined.
struct ImportDevInfoResp : ReplyBase {};

// The export groups: the box label, the request flag and the setting that keeps the box.
struct ExportGroup {
    const char* label; // translation source (context "ExportInfoDlg")
    bool ExportDeviceReq::*flag;
    tesmo::settings::Entry setting;
};
const std::array<ExportGroup, 5>& exportGroups();

// The sections an import recognises, with the label of the box that carries each.
struct ImportSection {
    const char* source;
    const char* label; // translation source (context "ImportInfoDlg")
};
const std::array<ImportSection, 6>& importSections();
// The position of a recognised section name in importSections(), or -1.
int importSectionIndex(const std::string& source);

// "http://" + address + ":8080/v1/export_info", and the same for "/v1/import_info".
std::string exportUrl(const QString& address);
std::string importUrl(const QString& address);

// The outcome of one export.
struct ExportResult {
    enum Stage {
        RequestFailed, // the call failed (network, HTTP error)
        BadReply,      // the answer is not the expected JSON
        Refused,       // the answer's code is not 200
        OpenFailed,    // the file could not be created
        WriteFailed,   // the file could not be written; nothing was left behind
        Saved,
    };
    Stage stage = RequestFailed;
    // What the terminal's NOTICE says: the error text, the terminal's message, or the file
    // failure; empty when saved.
    QString notice;

    // The terminal answered with sections (whether or not they could be saved).
    bool answered() const { return stage >= OpenFailed; }
};

// Asks the terminal at `address` for the sections `request` names and writes them to `path`
// as an export file, atomically: a file appears only when it was written whole.
ExportResult exportConfiguration(const QString& address, const ExportDeviceReq& request,
                                 const QString& path, const BlockingCall& call);

// Reads an export file. False with the reason when the text is not such a file; a file
// whose root is not an object holds no sections.
bool readExportFile(const QByteArray& content, JsonFileData* file, std::string* error);

// The names of the recognised sections the file holds, in importSections() order, once each.
std::vector<std::string> recognisedSections(const JsonFileData& file);

// The import request: every section of the file, in file order, whose name is recognised and
// for which `chosen` answers true, items exactly as read.
ImportDevInfoReq importRequest(const JsonFileData& file,
                               const std::function<bool(const std::string& source)>& chosen);

// Posts `body` to every address in order and reports each terminal's outcome through
// `report(position, notice)`: the answer's message, the decoding error of an answer that is
// not the expected JSON, or the call's error text. `stopRequested` is asked before each
// terminal; true ends the run.
void importToTerminals(const QStringList& addresses, const std::string& body,
                       const BlockingCall& call,
                       const std::function<void(int position, const QString& notice)>& report,
                       const std::function<bool()>& stopRequested = {});

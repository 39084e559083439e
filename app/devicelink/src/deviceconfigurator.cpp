/*
 * Turns table edits into configuration requests that are broadcast to terminals, and writes the
 * terminals' replies back into the table rows. Each build…Request method checks the pending
 * (current) halves of a group of fields with isModified. When something changed, it hands
 * key/value pairs to send, which addresses a DevicePacket by hardware address and DEV_ID,
 * broadcasts it through the discovery object and records a status in the row's NOTICE. Table
 * edits, the batch dialog's maps and the menu actions all lead to these builders or to send.
 * Replies come in through configReply to handleReply, where a ReplyRule chosen by reply code
 * decides which fields and halves are overwritten.
 */
#include "devicelink/deviceconfigurator.h"

#include "devicelink/devicediscovery.h"
#include "devicetable/devicesmodel.h"

#include <QDebug>
#include <QHostAddress>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <cstdio>
#include <vector>

namespace {

// PROTO value under which the address fields count as edits worth sending.
const char kStatic[] = "static";
// Column key of the status text; used both for the row field and for the column signal to open
// dialogs.
const char kNotice[] = "NOTICE";
// A filesystem-check message equal to this, or empty, is treated as a healthy result.
const char kHealthy[] = "ok";

// What a reply of one code writes into its row.
struct ReplyRule {
    // Reply key paired with the DeviceInfo member it fills. The same member pointer reads the
    // scratch reply and writes the table row.
    std::vector<std::pair<QByteArray, MyString DeviceInfo::*>> fields;
    bool both = false;          // write both halves, not only the reported one
    bool fieldSignal = false;   // tell open dialogs about each written field
    bool notice = false;        // the reply's "message" goes into NOTICE
    bool noticeSignal = false;  // and to open dialogs
    bool presentCounts = false; // a key that is present is written even when empty
};

// The rule of a reply code; false for codes handled elsewhere or not at all.
// The server keys of 0x05 are those of the current device type.
bool replyRule(uint8_t code, const DeviceType& type, ReplyRule* rule) {
    using F = DeviceInfo;
    // A reply's code is its request's code plus one, so each case names the request it answers.
    switch (code) {
    case DeviceCode::NetworkConfig + 1:
        *rule = {{{"PROTO", &F::proto},
                  {"ADDRESS", &F::address},
                  {"NETMASK", &F::netmask},
                  {"GATEWAY", &F::gateway}},
                 false,
                 true,
                 true,
                 true};
        return true;
    case DeviceCode::AppConfig + 1:
        // An empty key names nothing (types without a server).
        *rule = {{}, false, false, true, false, true};
        if (!type.serverKey.isEmpty())
            rule->fields.push_back({type.serverKey.toUtf8(), &F::server});
        if (!type.portKey.isEmpty())
            rule->fields.push_back({type.portKey.toUtf8(), &F::port});
        return true;
    // These replies only carry a message for NOTICE; no field is written.
    case DeviceCode::PlaySound + 1:
    case DeviceCode::BootSoundConfig + 1:
        *rule = {{}, false, false, true, false};
        return true;
    case DeviceCode::Reboot + 1:
    case DeviceCode::DevNameConfig + 1:
        *rule = {{{"DEV_NAME", &F::devName}}, false, false, false, false};
        return true;
    case DeviceCode::VolumeConfig + 1:
        *rule = {
            {{"AI_VOLUME", &F::aiVolume}, {"AO_VOLUME", &F::aoVolume}}, false, true, true, true};
        return true;
    case DeviceCode::WifiConfig + 1:
        *rule = {
            {{"WIFI_NAME", &F::wifiName}, {"WIFI_PWD", &F::wifiPwd}}, true, false, true, false};
        return true;
    case DeviceCode::DbUpperBoundConfig + 1:
        *rule = {{{"INPUT_DB_UPPER_BOUND", &F::inputDbUpperBound},
                  {"OUTPUT_DB_UPPER_BOUND", &F::outputDbUpperBound}},
                 true,
                 true,
                 true,
                 true};
        return true;
    case DeviceCode::RebootScheduleConfig + 1:
        *rule = {{{"REBOOT_AT", &F::rebootAt}, {"REBOOT_ENABLE", &F::rebootEnable}},
                 true,
                 true,
                 true,
                 true};
        return true;
    default:
        return false;
    }
}

// Keys of the batch and text-to-speech dialogs and the fields they set.
const std::vector<std::pair<QString, MyString DeviceInfo::*>>& batchKeys() {
    // Built once on first call. dealDeviceSet ignores any batch key missing here, and the server
    // and port keys here are fixed names, independent of the current device type.
    static const std::vector<std::pair<QString, MyString DeviceInfo::*>> keys = {
        {QStringLiteral("AI_VOLUME"), &DeviceInfo::aiVolume},
        {QStringLiteral("AO_VOLUME"), &DeviceInfo::aoVolume},
        {QStringLiteral("BROADCAST_SERVER"), &DeviceInfo::server},
        {QStringLiteral("BROADCAST_PORT"), &DeviceInfo::port},
        {QStringLiteral("INPUT_DB_UPPER_BOUND"), &DeviceInfo::inputDbUpperBound},
        {QStringLiteral("OUTPUT_DB_UPPER_BOUND"), &DeviceInfo::outputDbUpperBound},
        {QStringLiteral("REBOOT_ENABLE"), &DeviceInfo::rebootEnable},
        {QStringLiteral("REBOOT_AT"), &DeviceInfo::rebootAt},
        {QStringLiteral("ADDRESS"), &DeviceInfo::address},
        {QStringLiteral("NETMASK"), &DeviceInfo::netmask},
        {QStringLiteral("GATEWAY"), &DeviceInfo::gateway},
        {QStringLiteral("PROTO"), &DeviceInfo::proto},
    };
    return keys;
}

} // namespace

DeviceConfigurator::DeviceConfigurator(DeviceDiscovery* discovery, QWidget* dialogParent,
                                       QObject* parent)
    : QObject(parent), discovery_(discovery) {
    // The QPointer turns into null if the widget is destroyed first, so a later box opens without
    // a parent instead of using a dangling one.
    QPointer<QWidget> owner = dialogParent;
    confirm_ = [owner](const QString& title, const QString& text) {
        // Any answer other than Ok, including closing the box, counts as a refusal.
        return QMessageBox::warning(owner, title, text, QMessageBox::Ok | QMessageBox::Cancel) ==
               QMessageBox::Ok;
    };
    showResult_ = [owner](const QString& title, const QString& text) {
        QMessageBox::information(owner, title, text, QMessageBox::Ok);
    };
    // Every config reply the discovery object decodes goes to handleReply.
    connect(discovery_, &DeviceDiscovery::configReply, this, &DeviceConfigurator::handleReply);
}

DevicesModel* DeviceConfigurator::model() const {
    return discovery_->model();
}

// Rows without a device are skipped. Callers then resolve each DEV_ID again with find, so they
// work on identities rather than row positions.
QStringList DeviceConfigurator::idsOf(const QList<int>& rows) const {
    QStringList ids;
    for (int row : rows)
        if (const DeviceInfo* d = model()->deviceAt(row))
            ids.append(d->devId.reported);
    return ids;
}

// Returns an empty list when no field is modified. Otherwise it returns every field when all is
// true, or only the modified ones. Example: WIFI_NAME edited and WIFI_PWD not gives both pairs
// with all set, and only WIFI_NAME without it.
DeviceConfigurator::Pairs DeviceConfigurator::changedPairs(DeviceInfo& device,
                                                           std::initializer_list<Field> fields,
                                                           bool all) {
    Pairs pairs;
    bool any = false;
    for (const Field& f : fields) {
        const MyString& value = device.*(f.field);
        any = any || value.isModified();
        if (all || value.isModified())
            pairs.append({QByteArray(f.key), value.current});
    }
    return any ? pairs : Pairs();
}

// Returns false and sends nothing if any value contains ';' or the packet does not fit. Either way
// the row's NOTICE shows the outcome, and requestSent or requestRefused is emitted.
bool DeviceConfigurator::send(DeviceInfo& device, uint8_t code, const Pairs& pairs,
                              const QString& status, const QString& signalText) {
    DevicePacket packet = DevicePacket::request(code);
    packet.setTargetHwAddr(device.hwAddr.reported);
    packet.setTargetDevId(device.devId.reported);
    QString error;
    for (const auto& pair : pairs) {
        const QByteArray value = pair.second.toUtf8();
        // The payload has no escaping for ";": the terminal would read another value.
        // An "=" inside a value is safe, only a segment's first "=" ends its key.
        if (value.contains(';'))
            error = tr("Not sent: a value contains ';'");
        // The pair is still inserted after a ';' error; the error alone keeps the packet from
        // being broadcast.
        packet.insert(pair.first, value);
    }
    if (error.isEmpty() && !discovery_->broadcastPacket(packet))
        error = tr("Not sent: the request does not fit a datagram");
    if (!error.isEmpty()) {
        qWarning().noquote() << "request" << int(code) << "for" << device.devId.reported
                             << "not sent:" << error;
        // A refusal reaches open dialogs only when the caller asked for a signal at all. It then
        // carries the error text in place of the caller's signal text.
        setNotice(device, error, signalText.isNull() ? QString() : error);
        emit requestRefused(device.devId.reported, int(code), error);
        return false;
    }
    setNotice(device, status, signalText);
    emit requestSent(device.devId.reported, int(code));
    return true;
}

// Only the current half of NOTICE is set; touch lets the model record the change. A null
// signalText keeps open dialogs out of it.
void DeviceConfigurator::setNotice(DeviceInfo& device, const QString& text,
                                   const QString& signalText) {
    device.notice.current = text;
    model()->touch(device);
    if (!signalText.isNull())
        emit updateDeviceColumnValue(device.devId.reported, QLatin1String(kNotice), signalText);
}

// Finds the row by pointer identity and repaints every column of it. A device that is not in the
// model causes no signal.
void DeviceConfigurator::reportRowChanged(const DeviceInfo& device) {
    DevicesModel* m = model();
    for (int row = 0; row < m->rowCount(); ++row) {
        if (m->deviceAt(row) == &device) {
            emit m->dataChanged(m->index(row, 0), m->index(row, m->columnCount() - 1));
            return;
        }
    }
}

// Example: PROTO "dhcp" unchanged with ADDRESS edited sends nothing, while PROTO "static"
// unchanged with GATEWAY edited sends all four values. Any change of PROTO sends all four.
bool DeviceConfigurator::buildNetworkRequest(DeviceInfo& device) {
    const bool addressChanged =
        device.address.isModified() || device.netmask.isModified() || device.gateway.isModified();
    // Under DHCP the terminal picks its own address: only a change of PROTO counts.
    if (!device.proto.isModified() &&
        !(device.proto.current == QLatin1String(kStatic) && addressChanged))
        return false;
    const QString status = tr("Network config request is sent");
    return send(device, DeviceCode::NetworkConfig,
                {{"PROTO", device.proto.current},
                 {"ADDRESS", device.address.current},
                 {"NETMASK", device.netmask.current},
                 {"GATEWAY", device.gateway.current}},
                status, status);
}

// The keys sent are those of the current device type, so the same edit may go out under different
// names for different types.
bool DeviceConfigurator::buildAppConfigRequest(DeviceInfo& device) {
    const DeviceType& type = discovery_->currentType();
    Pairs pairs;
    if (device.server.isModified())
        pairs.append({type.serverKey.toUtf8(), device.server.current});
    if (device.port.isModified())
        pairs.append({type.portKey.toUtf8(), device.port.current});
    if (pairs.isEmpty())
        return false;
    return send(device, DeviceCode::AppConfig, pairs, tr("App config request is sent"),
                QStringLiteral("App config request is sentt"));
}

bool DeviceConfigurator::buildVolumeRequest(DeviceInfo& device) {
    const Pairs pairs = changedPairs(
        device, {{"AI_VOLUME", &DeviceInfo::aiVolume}, {"AO_VOLUME", &DeviceInfo::aoVolume}},
        false);
    return !pairs.isEmpty() &&
           send(device, DeviceCode::VolumeConfig, pairs, tr("Volume config request is sent"),
                QStringLiteral("Volume config request is sent"));
}

// Boot sound and device name pass no signal text, so their status never reaches open dialogs.
bool DeviceConfigurator::buildBootSoundRequest(DeviceInfo& device) {
    const Pairs pairs = changedPairs(device, {{"BOOT_SOUND", &DeviceInfo::bootSound}}, false);
    return !pairs.isEmpty() &&
           send(device, DeviceCode::BootSoundConfig, pairs, tr("request is sent"));
}

bool DeviceConfigurator::buildDevNameRequest(DeviceInfo& device) {
    const Pairs pairs = changedPairs(device, {{"DEV_NAME", &DeviceInfo::devName}}, false);
    return !pairs.isEmpty() &&
           send(device, DeviceCode::DevNameConfig, pairs, tr("request is sent"));
}

// All fields are sent once either one is edited, so the terminal always receives a name and
// password together.
bool DeviceConfigurator::buildWifiRequest(DeviceInfo& device) {
    const Pairs pairs = changedPairs(
        device, {{"WIFI_NAME", &DeviceInfo::wifiName}, {"WIFI_PWD", &DeviceInfo::wifiPwd}}, true);
    return !pairs.isEmpty() &&
           send(device, DeviceCode::WifiConfig, pairs, tr("wifi config request is sent"));
}

bool DeviceConfigurator::buildRebootScheduleRequest(DeviceInfo& device) {
    const Pairs pairs = changedPairs(
        device,
        {{"REBOOT_AT", &DeviceInfo::rebootAt}, {"REBOOT_ENABLE", &DeviceInfo::rebootEnable}},
        false);
    return !pairs.isEmpty() && send(device, DeviceCode::RebootScheduleConfig, pairs,
                                    tr("dev reboot config request is sent"),
                                    QStringLiteral("dev reboot config request is sent"));
}

bool DeviceConfigurator::buildDbUpperBoundRequest(DeviceInfo& device) {
    const Pairs pairs = changedPairs(device,
                                     {{"INPUT_DB_UPPER_BOUND", &DeviceInfo::inputDbUpperBound},
                                      {"OUTPUT_DB_UPPER_BOUND", &DeviceInfo::outputDbUpperBound}},
                                     false);
    return !pairs.isEmpty() && send(device, DeviceCode::DbUpperBoundConfig, pairs,
                                    tr("DBUpperBound config request is sent"),
                                    QStringLiteral("DBUpperBound config request is sent"));
}

// Every builder runs for each terminal, and each sends only its own changed group. A refused or
// skipped group does not stop the others, and their results are not checked.
void DeviceConfigurator::applyConfigChange(const QList<int>& rows) {
    for (const QString& id : idsOf(rows)) {
        DeviceInfo* d = model()->find(id);
        if (!d)
            continue;
        buildNetworkRequest(*d);
        buildAppConfigRequest(*d);
        buildVolumeRequest(*d);
        buildBootSoundRequest(*d);
        buildDevNameRequest(*d);
        buildWifiRequest(*d);
        buildRebootScheduleRequest(*d);
        buildDbUpperBoundRequest(*d);
    }
}

// Only the first selected terminal gets the request.
void DeviceConfigurator::sendPlaySound(const QList<int>& rows) {
    const QStringList ids = idsOf(rows);
    if (ids.isEmpty())
        return;
    if (DeviceInfo* d = model()->find(ids.first()))
        send(*d, DeviceCode::PlaySound, {}, tr("Play sound request is sent"));
}

// The confirmation box is asked once per selected terminal.
void DeviceConfigurator::rebootDevice(const QList<int>& rows) {
    for (const QString& id : idsOf(rows))
        rebootOne(id);
}

void DeviceConfigurator::rebootOne(const QString& id) {
    if (!confirm_(tr("Confirm"), tr("Are you sure to reboot the selected deivce?")))
        return;
    // Looked up after the box: the table may have changed while it was open.
    if (DeviceInfo* d = model()->find(id))
        send(*d, DeviceCode::Reboot, {}, tr("Reboot request is sent"));
}

// The whole selection size is passed along, so each call can see whether more than one terminal
// was chosen.
void DeviceConfigurator::checkFilesystemStatus(const QList<int>& rows) {
    const QStringList ids = idsOf(rows);
    for (const QString& id : ids)
        checkFilesystemOne(id, ids.size());
}

void DeviceConfigurator::checkFilesystemOne(const QString& id, int selectedCount) {
    if (selectedCount != 1)
        qDebug().noquote() << "无法批量检查文件系统，选择设备数量不对：" << selectedCount;
    if (DeviceInfo* d = model()->find(id))
        send(*d, DeviceCode::CheckFilesystem, {}, tr("check filesystem status request is sent"));
}

void DeviceConfigurator::wifiConn(const QList<int>& rows) {
    for (const QString& id : idsOf(rows)) {
        DeviceInfo* d = model()->find(id);
        if (!d)
            continue;
        if (d->wifiName.current.isEmpty() || d->wifiPwd.current.isEmpty())
            return;
        send(*d, DeviceCode::WifiConfig,
             {{"WIFI_NAME", d->wifiName.current}, {"WIFI_PWD", d->wifiPwd.current}},
             tr("wifi config request is sent"));
    }
}

// Reached from the model's deviceEdited signal. Only an edit that left the value modified is
// routed, and it is routed by column name to the builder of its group. Columns not listed send
// nothing.
void DeviceConfigurator::onDeviceEdited(DeviceInfo* device, const ColumnMeta* field) {
    if (!device || !field || !field->getter)
        return;
    const MyString* value = field->getter(*device);
    if (!value || !value->isModified())
        return;
    using Builder = bool (DeviceConfigurator::*)(DeviceInfo&);
    // Network and Wi-Fi edits wait for "Apply config" or "Wifi conn".
    static const std::pair<const char*, Builder> routes[] = {
        {"LOUDSPEAKER_VOLUME", &DeviceConfigurator::buildVolumeRequest},
        {"MICROPHONE_VOLUME", &DeviceConfigurator::buildVolumeRequest},
        {"AO_VOLUME", &DeviceConfigurator::buildVolumeRequest},
        {"AI_VOLUME", &DeviceConfigurator::buildVolumeRequest},
        {"SERVER", &DeviceConfigurator::buildAppConfigRequest},
        {"PORT", &DeviceConfigurator::buildAppConfigRequest},
        {"BOOT_SOUND", &DeviceConfigurator::buildBootSoundRequest},
        {"DEV_NAME", &DeviceConfigurator::buildDevNameRequest},
        {"INPUT_DB_UPPER_BOUND", &DeviceConfigurator::buildDbUpperBoundRequest},
        {"OUTPUT_DB_UPPER_BOUND", &DeviceConfigurator::buildDbUpperBoundRequest},
        {"REBOOT_AT", &DeviceConfigurator::buildRebootScheduleRequest},
        {"REBOOT_ENABLE", &DeviceConfigurator::buildRebootScheduleRequest},
    };
    for (const auto& route : routes) {
        // The first matching name wins; each name appears once.
        if (qstrcmp(field->name, route.first) == 0) {
            (this->*route.second)(*device);
            return;
        }
    }
}

// Writes the batch values into the current halves, then lets each builder send the groups that now
// differ from the reported values. Keys not in batchKeys are ignored, and an unknown DEV_ID does
// nothing.
void DeviceConfigurator::dealDeviceSet(const QString& id,
                                       const QMap<QString, QString>& update_data) {
    DeviceInfo* d = model()->find(id);
    if (!d)
        return;
    for (auto it = update_data.cbegin(); it != update_data.cend(); ++it)
        for (const auto& key : batchKeys())
            if (key.first == it.key())
                ((*d).*(key.second)).current = it.value();
    buildVolumeRequest(*d);
    buildAppConfigRequest(*d);
    buildDbUpperBoundRequest(*d);
    buildRebootScheduleRequest(*d);
    buildNetworkRequest(*d);
    // Values that sent nothing (an address under DHCP) still show in the table.
    reportRowChanged(*d);
}

// Replies are decoded into a scratch DeviceInfo first, so only the fields a rule names reach the
// table row.
void DeviceConfigurator::handleReply(const QHostAddress& sender, const DevicePacket& packet) {
    DeviceInfo r;
    discovery_->fillDeviceInfo(r, packet, sender);
    const QString id = r.devId.reported;
    // Replies without a DEV_ID, or from a terminal not in the table, are dropped; a reply never
    // adds a row.
    if (id.isEmpty())
        return;
    DeviceInfo* row = model()->find(id);
    if (!row)
        return;

    if (packet.code == DeviceCode::CheckFilesystem + 1) {
        const QString message = r.filesystemMessage.reported;
        // Example: a message "ok" or an empty message counts as healthy and takes the else branch;
        // any other text is shown and stored.
        if (!message.isEmpty() && message != QLatin1String(kHealthy)) {
            row->notice.setBoth(message);
            reportRowChanged(*row);
            // Modal: the row may be gone when the box closes, so it is not used after.
            showResult_(tr("result"), message);
            discovery_->refreshCount();
        } else {
            row->notice.setBoth(tr("文件系统正常"));
            reportRowChanged(*row);
        }
        return;
    }

    ReplyRule rule;
    // Codes without a rule, such as stray request codes, leave the row untouched, including its
    // TIME.
    if (!replyRule(packet.code, discovery_->currentType(), &rule))
        return;
    for (const auto& field : rule.fields) {
        const QString& value = (r.*(field.second)).reported;
        const bool write =
            rule.presentCounts ? packet.pairs.count(field.first) > 0 : !value.isEmpty();
        if (!write)
            continue;
        MyString& target = (*row).*(field.second);
        // Otherwise only the reported half is replaced, and the current half stays as it was.
        if (rule.both)
            target.setBoth(value);
        else
            target.reported = value;
        if (rule.fieldSignal)
            emit updateDeviceColumnValue(id, QString::fromUtf8(field.first), value);
    }
    const QString& message = r.notice.reported;
    if (rule.notice && !message.isEmpty()) {
        row->notice.setBoth(message);
        if (rule.noticeSignal)
            emit updateDeviceColumnValue(id, QLatin1String(kNotice), message);
        // Wi-Fi replies also print their message on standard output, flushed at once.
        if (packet.code == DeviceCode::WifiConfig + 1) {
            std::printf("%s\n", message.toLocal8Bit().constData());
            std::fflush(stdout);
        }
    }
    // Every reply that matched a rule refreshes TIME in both halves, even if no field was written.
    row->time.setBoth(r.time.reported);
    model()->touch(*row);
}

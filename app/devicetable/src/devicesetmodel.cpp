/*
 * Holds a fixed table of eleven device settings, one per row, each with a translated label, an
 * untranslated key and a value, shown in three columns: label, value and an update check box.
 * Views edit values and tick rows through setData, and tickedSettings and tickedLabels then gather
 * the ticked rows as key/value pairs or as labels. Tick states live in checkStates_, apart from
 * the rows. The ADDRESS, NETMASK and GATEWAY rows can be used only while the PROTO value starts
 * with "static"; otherwise they are disabled, read as unticked and refuse ticks.
 */
#include "devicetable/devicesetmodel.h"

#include <QColor>
#include <QFont>

namespace {

struct RowSpec {
    const char* key; // also the label's translation source
    const char* defaultValue;
};

// Rows are addressed by position, so ProtoRow, AddressRow, NetmaskRow and GatewayRow must point at
// the matching entries, and the static_assert below checks only the count. PROTO is the one row
// with a default value.
const RowSpec kRows[] = {
    {QT_TRANSLATE_NOOP("DeviceSetModel", "BROADCAST_SERVER"), ""},
    {QT_TRANSLATE_NOOP("DeviceSetModel", "BROADCAST_PORT"), ""},
    {QT_TRANSLATE_NOOP("DeviceSetModel", "AI_VOLUME"), ""},
    {QT_TRANSLATE_NOOP("DeviceSetModel", "AO_VOLUME"), ""},
    {QT_TRANSLATE_NOOP("DeviceSetModel", "INPUT_DB_UPPER_BOUND"), ""},
    {QT_TRANSLATE_NOOP("DeviceSetModel", "OUTPUT_DB_UPPER_BOUND"), ""},
    {QT_TRANSLATE_NOOP("DeviceSetModel", "REBOOT_ENABLE"), ""},
    {QT_TRANSLATE_NOOP("DeviceSetModel", "PROTO"), "static"},
    {QT_TRANSLATE_NOOP("DeviceSetModel", "ADDRESS"), ""},
    {QT_TRANSLATE_NOOP("DeviceSetModel", "NETMASK"), ""},
    {QT_TRANSLATE_NOOP("DeviceSetModel", "GATEWAY"), ""},
};
static_assert(std::size(kRows) == DeviceSetModel::RowCount, "one entry per settings row");

// Kept as int so they compare directly with QVariant::toInt() and with the values stored in
// checkStates_.
const int kChecked = Qt::Checked;
const int kUnchecked = Qt::Unchecked;

} // namespace

DeviceSetModel::DeviceSetModel(QObject* parent) : QAbstractTableModel(parent) {
    for (const RowSpec& spec : kRows) {
        DeviceUpdateInfo info;
        // The label is the translated key, while the key stays untranslated, because
        // tickedSettings hands it out as the setting's name.
        info.label.reported = tr(spec.key);
        info.key.reported = QLatin1String(spec.key);
        info.value.setBoth(QLatin1String(spec.defaultValue));
        rows_.push_back(info);
    }
}

DeviceSetModel::~DeviceSetModel() = default;

const std::vector<ColumnMeta>& DeviceSetModel::columns() {
    // Built on first use and kept for the life of the process.
    static const std::vector<ColumnMeta>* table = new std::vector<ColumnMeta>{
        {QT_TRANSLATE_NOOP("DeviceSetModel", "UPDATE_COLUMN_NAME"), 0, false, nullptr},
        {QT_TRANSLATE_NOOP("DeviceSetModel", "UPDATE_COLUMN_VALUE"), 0, true, nullptr},
        {QT_TRANSLATE_NOOP("DeviceSetModel", "UPDATE"), -1, true, nullptr},
    };
    return *table;
}

int DeviceSetModel::rowCount(const QModelIndex&) const {
    return RowCount;
}

int DeviceSetModel::columnCount(const QModelIndex&) const {
    return ColumnCount;
}

bool DeviceSetModel::validIndex(const QModelIndex& index) const {
    return index.isValid() && index.row() >= 0 && index.row() < RowCount && index.column() >= 0 &&
           index.column() < ColumnCount;
}

// Gives the label or value field of a row, and nullptr for the update column, which has no text.
// Callers deal with UpdateColumn before calling and have already checked the row range.
MyString* DeviceSetModel::fieldOf(int row, int column) {
    DeviceUpdateInfo& info = rows_[size_t(row)];
    return column == LabelColumn ? &info.label : column == ValueColumn ? &info.value : nullptr;
}

const MyString* DeviceSetModel::fieldOf(int row, int column) const {
    return const_cast<DeviceSetModel*>(this)->fieldOf(row, column);
}

bool DeviceSetModel::staticAddressing() const {
    // Reads reported, which setData writes together with current, so a new PROTO value takes
    // effect at once; "static" and any text that begins with it count as static.
    return rows_[ProtoRow].value.reported.startsWith(QLatin1String("static"));
}

bool DeviceSetModel::isAddressRow(int row) {
    return row == AddressRow || row == NetmaskRow || row == GatewayRow;
}

// A row with no entry in checkStates_ counts as unticked. Under non-static addressing an address
// row reads as unticked whatever was stored, so it never reaches tickedSettings.
bool DeviceSetModel::isTicked(int row) const {
    if (isAddressRow(row) && !staticAddressing())
        return false;
    auto it = checkStates_.find(row);
    return it != checkStates_.end() && it->second == kChecked;
}

// Returns the pairs in row order. For example, with PROTO set to "dhcp" and ADDRESS and AI_VOLUME
// ticked, only the AI_VOLUME key and its value come out.
QList<QPair<QString, QString>> DeviceSetModel::tickedSettings() const {
    QList<QPair<QString, QString>> out;
    for (int row = 0; row < RowCount; ++row)
        if (isTicked(row))
            out.append({rows_[size_t(row)].key.reported, rows_[size_t(row)].value.reported});
    return out;
}

QStringList DeviceSetModel::tickedLabels() const {
    QStringList out;
    for (int row = 0; row < RowCount; ++row)
        if (isTicked(row))
            out.append(rows_[size_t(row)].label.reported);
    return out;
}

QVariant DeviceSetModel::data(const QModelIndex& index, int role) const {
    if (!validIndex(index))
        return {};
    const int row = index.row();
    const int column = index.column();
    if (column == UpdateColumn) {
        if (role == Qt::CheckStateRole)
            return isTicked(row) ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    // The update column has already returned above, so fieldOf is asked only for the label or
    // value column and yields a field.
    const MyString& field = *fieldOf(row, column);
    const bool editable = columns()[size_t(column)].editable;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // The PROTO drop-down starts from the current text.
        if (column == ValueColumn && row == ProtoRow)
            return field.current;
        // All rows except PROTO give an empty edit value, so their editor opens blank rather than
        // showing the displayed text.
        if (role == Qt::EditRole)
            return {};
        return field.reported.isEmpty() ? tr("(empty)") : field.reported;
    case Qt::FontRole: {
        QFont font;
        font.setUnderline(editable);
        return font;
    }
    case Qt::ForegroundRole:
        // Only the value column is editable, so a changed value shows red while labels always stay
        // black.
        if (editable && field.isModified())
            return QColor(Qt::red);
        return QColor(Qt::black);
    default:
        return {};
    }
}

bool DeviceSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!validIndex(index))
        return false;
    const int row = index.row();
    const int column = index.column();
    if (column == UpdateColumn) {
        if (role != Qt::CheckStateRole)
            return false;
        const bool locked = isAddressRow(row) && !staticAddressing();
        // A locked address row is always stored unchecked, even when asked to check, and the call
        // still reports success.
        checkStates_[row] = !locked && value.toInt() == kChecked ? kChecked : kUnchecked;
        emit dataChanged(index, index);
        return true;
    }
    const QString& key = rows_[size_t(row)].key.reported;
    QString text = value.toString();
    // Both dB rows are reduced to whole numbers within their bounds; for example "abc" parses as 0
    // before it is clamped.
    if (key == QLatin1String("INPUT_DB_UPPER_BOUND")) {
        text = clampedDecimal(text, inputDbBounds);
    } else if (key == QLatin1String("OUTPUT_DB_UPPER_BOUND")) {
        text = clampedDecimal(text, outputDbBounds);
    } else if (key == QLatin1String("PROTO") && text == QLatin1String("dhcp")) {
        for (int r : {AddressRow, NetmaskRow, GatewayRow})
            checkStates_[r] = kUnchecked;
    }
    fieldOf(row, column)->setBoth(text);
    emit dataChanged(index, index);
    // The address rows' boxes and flags follow PROTO: let views repaint them.
    if (row == ProtoRow)
        emit dataChanged(this->index(AddressRow, 0), this->index(GatewayRow, ColumnCount - 1));
    return true;
}

QVariant DeviceSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= ColumnCount)
        return {};
    return tr(columns()[size_t(section)].name);
}

// The row count is fixed at RowCount, so inserting and removing rows are refused.
bool DeviceSetModel::insertRows(int, int, const QModelIndex&) {
    return false;
}

bool DeviceSetModel::removeRows(int, int, const QModelIndex&) {
    return false;
}

Qt::ItemFlags DeviceSetModel::flags(const QModelIndex& index) const {
    if (!validIndex(index))
        return Qt::NoItemFlags;
    // Under DHCP the address rows are greyed out and cannot be selected.
    if (isAddressRow(index.row()) && !staticAddressing())
        return Qt::NoItemFlags;
    if (index.column() == UpdateColumn)
        return Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.column() == ValueColumn)
        f |= Qt::ItemIsEditable;
    return f;
}

// The row order is fixed, so sorting does nothing.
void DeviceSetModel::sort(int, Qt::SortOrder) {}

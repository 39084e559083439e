// Public: the settings table of the batch-setting dialog. Eleven settings in a fixed order,
// each with a value and a tick box; the address rows (ADDRESS, NETMASK, GATEWAY) can be
// ticked only under static addressing. GUI thread only.
#pragma once

#include "devicetable/devicesmodel.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPair>

#include <map>
#include <vector>

// One setting: its translated label, its key and the value typed for it (`reported` is
// what the table shows; both halves are written together).
struct DeviceUpdateInfo {
    MyString label;
    MyString key;
    MyString value;
};

class DeviceSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Rows of the table.
    enum Row {
        BroadcastServerRow,
        BroadcastPortRow,
        AiVolumeRow,
        AoVolumeRow,
        InputDbRow,
        OutputDbRow,
        RebootEnableRow,
        ProtoRow,
        AddressRow,
        NetmaskRow,
        GatewayRow,
        RowCount
    };
    // Columns: the label, the value (editable) and the tick box.
    enum Column { LabelColumn, ValueColumn, UpdateColumn, ColumnCount };

    explicit DeviceSetModel(QObject* parent = nullptr);
    ~DeviceSetModel() override;

    // The column table (the tick box column has no field).
    static const std::vector<ColumnMeta>& columns();
    // The column of the tick boxes (2).
    int updateColumn() const { return updateColumn_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Ticks and unticks through the check-state role of the tick box column; any other
    // write stores the text of its row (the dB bounds clamped, "dhcp" as PROTO unticks
    // the address rows first).
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // The rows never change in number.
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The settings keep their order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    const DeviceUpdateInfo& setting(int row) const { return rows_[size_t(row)]; }
    // Row -> check state (0 unticked, 2 ticked), as stored.
    const std::map<int, int>& checkStates() const { return checkStates_; }
    // True when PROTO's value begins with "static".
    bool staticAddressing() const;
    static bool isAddressRow(int row);
    // True when the row's tick box shows ticked (an address row never does without
    // static addressing).
    bool isTicked(int row) const;
    // Key and value of every ticked row, in row order.
    QList<QPair<QString, QString>> tickedSettings() const;
    // The labels of the ticked rows, in row order.
    QStringList tickedLabels() const;

private:
    bool validIndex(const QModelIndex& index) const;
    MyString* fieldOf(int row, int column);
    const MyString* fieldOf(int row, int column) const;

    std::vector<DeviceUpdateInfo> rows_;
    int updateColumn_ = UpdateColumn;
    std::map<int, int> checkStates_;
};

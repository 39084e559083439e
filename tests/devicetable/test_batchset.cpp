// Batch setting without a window on screen: the settings table (ticks, the static/DHCP
// rule, the dB clamps), the address plan, and what "Start Set" hands the main window.
#include "devicetable/batchplan.h"
#include "devicetable/devicebatchsetdlg.h"
#include "devicetable/devicedelegate.h"
#include "devicetable/devicesetmodel.h"
#include "devicetable/selectionmodel.h"
#include "qtapp.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

using Map = QMap<QString, QString>;
using Ticked = QList<QPair<QString, QString>>;

// Fixture shared by every test here. SetUpTestSuite calls ensureQtApp once before the suite runs,
// because each test builds Qt models, signal spies or widgets.
class BatchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureQtApp(); }
};

// Index of the value a row holds. The tests type into this column through setData.
QModelIndex value(DeviceSetModel& m, int row) {
    return m.index(row, DeviceSetModel::ValueColumn);
}
// Index of the row's tick box, the model's update column (column 2).
QModelIndex box(DeviceSetModel& m, int row) {
    return m.index(row, DeviceSetModel::UpdateColumn);
}
// Returns what setData returns. That can be true even when the model keeps the row unticked, as
// the DHCP test shows for the address rows.
bool tick(DeviceSetModel& m, int row, bool on = true) {
    return m.setData(box(m, row), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}
// The check state is stored as an int behind CheckStateRole, so it is cast back to Qt::CheckState
// for comparison.
Qt::CheckState shown(DeviceSetModel& m, int row) {
    return Qt::CheckState(m.data(box(m, row), Qt::CheckStateRole).toInt());
}

// A terminal with only its id set. That id is what the dialog emits, and what
// updateDeviceColumnValue matches.
DeviceInfo terminal(const QString& id) {
    DeviceInfo d;
    d.devId.setBoth(id);
    return d;
}

// Ids run T0, T1, … Tn-1, so a later test can address the fifth terminal as "T4".
QVector<DeviceInfo> terminals(int n) {
    QVector<DeviceInfo> out;
    for (int i = 0; i < n; ++i)
        out.append(terminal(QStringLiteral("T%1").arg(i)));
    return out;
}

// What the dialog emitted: (id, map) in emission order.
std::vector<std::pair<QString, Map>> collect(DeviceBatchSetDlg& dialog) {
    std::vector<std::pair<QString, Map>> out;
    // The dialog is the connection's context object and lives in the same thread, so the
    // connection is direct. Each emission therefore lands in out before startSet returns.
    QObject::connect(&dialog, &DeviceBatchSetDlg::updatedColumn, &dialog,
                     [&out](const QString& id, const Map& map) { out.emplace_back(id, map); });
    dialog.startSet();
    return out;
}

} // namespace

// Fixes the row order, since the delegate's rowKeys must line up with the model rows index for
// index.
TEST_F(BatchTest, TheTableHasElevenSettingsInOrderWithPerRowDefaults) {
    DeviceSetModel m;
    // Eleven fixed settings, shown in three columns: name, value, and the tick box in column 2.
    ASSERT_EQ(m.rowCount(), 11);
    ASSERT_EQ(m.columnCount(), 3);
    EXPECT_EQ(m.updateColumn(), 2);
    const QStringList keys = {"BROADCAST_SERVER",
                              "BROADCAST_PORT",
                              "AI_VOLUME",
                              "AO_VOLUME",
                              "INPUT_DB_UPPER_BOUND",
                              "OUTPUT_DB_UPPER_BOUND",
                              "REBOOT_ENABLE",
                              "PROTO",
                              "ADDRESS",
                              "NETMASK",
                              "GATEWAY"};
    for (int row = 0; row < 11; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(m.setting(row).key.reported, keys[row]);
        // The delegate picks its editor from the same order.
        EXPECT_EQ(DeviceSetDelegate::rowKeys()[row], keys[row].toLatin1());
        // Column 0 shows the raw key because no translator is installed in the test.
        EXPECT_EQ(m.data(m.index(row, 0)).toString(), keys[row]); // no translation loaded
        EXPECT_EQ(shown(m, row), Qt::Unchecked);
        // The name column offers no EditRole data, which matches its missing ItemIsEditable flag
        // further down.
        EXPECT_FALSE(m.data(m.index(row, 0), Qt::EditRole).isValid());
    }
    // checkStates stays empty until something is ticked, so an empty result means nothing will be
    // sent.
    EXPECT_TRUE(m.checkStates().empty());
    // An unset value displays the placeholder "(empty)". Its EditRole is invalid, so an editor
    // opens blank rather than prefilled with the placeholder.
    EXPECT_EQ(m.data(value(m, DeviceSetModel::AiVolumeRow)).toString(), "(empty)");
    EXPECT_FALSE(m.data(value(m, DeviceSetModel::AiVolumeRow), Qt::EditRole).isValid());
    // PROTO shows and edits its current text, "static" at the start.
    EXPECT_EQ(m.data(value(m, DeviceSetModel::ProtoRow)).toString(), "static");
    EXPECT_EQ(m.data(value(m, DeviceSetModel::ProtoRow), Qt::EditRole).toString(), "static");
    EXPECT_TRUE(m.data(value(m, 0), Qt::FontRole).value<QFont>().underline());
    EXPECT_FALSE(m.data(m.index(0, 0), Qt::FontRole).value<QFont>().underline());
    EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), "UPDATE_COLUMN_VALUE");
    EXPECT_FALSE(m.headerData(1, Qt::Vertical).isValid());
    // The row set is fixed. Row inserts and removals are refused, and setData on row 11, one past
    // the last row, fails.
    EXPECT_FALSE(m.insertRows(0, 1));
    EXPECT_FALSE(m.removeRows(0, 1));
    EXPECT_FALSE(m.setData(m.index(11, 1), "x"));
    // The tick box can be selected and checked, but has no ItemIsEditable flag.
    EXPECT_EQ(m.flags(box(m, 0)),
              Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    EXPECT_TRUE(m.flags(value(m, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m.flags(m.index(0, 0)) & Qt::ItemIsEditable);
}

// Traces the typed text through the clamps. Input dB is held between 7 and 21, so "25" becomes 21
// and "3" becomes 7. Output dB is held between -30 and 15, so "-45" becomes -30. A trailing "dB"
// or a leading space is dropped, and empty input falls to the input floor of 7. AI_VOLUME has no
// clamp, so 150 stays 150.
TEST_F(BatchTest, LevelBoundsAreClampedAsTyped) {
    const struct {
        int row;
        const char* typed;
        const char* stored;
    } cases[] = {
        {DeviceSetModel::InputDbRow, "25", "21"},    {DeviceSetModel::InputDbRow, "3", "7"},
        {DeviceSetModel::InputDbRow, "12dB", "12"},  {DeviceSetModel::InputDbRow, "", "7"},
        {DeviceSetModel::OutputDbRow, "-45", "-30"}, {DeviceSetModel::OutputDbRow, "99", "15"},
        {DeviceSetModel::OutputDbRow, " -6", "-6"},  {DeviceSetModel::AiVolumeRow, "150", "150"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        DeviceSetModel m;
        // Each accepted edit must raise dataChanged exactly once, clamped or not.
        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        ASSERT_TRUE(m.setData(value(m, c.row), QString::fromLatin1(c.typed)));
        EXPECT_EQ(m.data(value(m, c.row)).toString(), c.stored);
        EXPECT_EQ(m.setting(c.row).value.current, c.stored);
        EXPECT_EQ(changed.count(), 1);
        // An edited value is drawn in black.
        EXPECT_EQ(m.data(value(m, c.row), Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
    }
}

// Ticks the three address rows plus AI_VOLUME. AI_VOLUME shows that switching PROTO touches only
// the address rows.
TEST_F(BatchTest, DhcpUnticksAndGreysTheAddressRowsAndStaticFreesThemUnticked) {
    DeviceSetModel m;
    const int rows[] = {DeviceSetModel::AddressRow, DeviceSetModel::NetmaskRow,
                        DeviceSetModel::GatewayRow};
    for (int row : rows)
        ASSERT_TRUE(tick(m, row));
    ASSERT_TRUE(tick(m, DeviceSetModel::AiVolumeRow));
    for (int row : rows)
        EXPECT_EQ(shown(m, row), Qt::Checked);

    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    // Switching to DHCP clears the address ticks and strips every flag from all three columns, so
    // the view greys them out and they can't be selected.
    ASSERT_TRUE(m.setData(value(m, DeviceSetModel::ProtoRow), "dhcp"));
    EXPECT_GE(changed.count(), 1);
    for (int row : rows) {
        SCOPED_TRACE(row);
        EXPECT_EQ(shown(m, row), Qt::Unchecked);
        EXPECT_EQ(m.checkStates().at(row), 0);
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(m.flags(m.index(row, column)), Qt::NoItemFlags);
        // A tick under DHCP is stored as unticked.
        EXPECT_TRUE(tick(m, row));
        EXPECT_EQ(m.checkStates().at(row), 0);
    }
    EXPECT_EQ(shown(m, DeviceSetModel::AiVolumeRow), Qt::Checked);

    // Going back to static re-enables the rows but leaves them unticked. The user has to tick them
    // again before they are sent.
    ASSERT_TRUE(m.setData(value(m, DeviceSetModel::ProtoRow), "static"));
    for (int row : rows) {
        EXPECT_EQ(shown(m, row), Qt::Unchecked);
        EXPECT_NE(m.flags(box(m, row)), Qt::NoItemFlags);
        EXPECT_TRUE(tick(m, row));
        EXPECT_EQ(shown(m, row), Qt::Checked);
    }
}

// Each case gives a base address and a terminal count, then the expected ADDRESS per terminal and
// which terminals are flagged as left out. An empty leftOut list means none are flagged.
TEST_F(BatchTest, ThePlanGivesConsecutiveAddressesAndNeverOneTwice) {
    const struct {
        const char* name;
        const char* base;
        int terminals;
        std::vector<const char*> addresses; // null: no ADDRESS in the map
        std::vector<bool> leftOut;
    } cases[] = {
        {"three from .10",
         "192.168.1.10",
         3,
         {"192.168.1.10", "192.168.1.11", "192.168.1.12"},
         {false, false, false}},
        {"a base ending in .0", "10.0.0.0", 3, {"10.0.0.0", "10.0.0.1", "10.0.0.2"}, {}},
        {"a last part that is no number", "10.0.0.x", 2, {"10.0.0.0", "10.0.0.1"}, {}},
        {"five from .251",
         "192.168.1.251",
         5,
         {"192.168.1.251", "192.168.1.252", "192.168.1.253", nullptr, nullptr},
         {false, false, false, true, true}},
        {"a base past .253", "192.168.1.254", 2, {nullptr, nullptr}, {true, true}},
        {"three parts", "192.168.1", 2, {nullptr, nullptr}, {false, false}},
        {"five parts", "1.2.3.4.5", 1, {nullptr}, {false}},
        {"an empty base", "", 2, {nullptr, nullptr}, {false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // AI_VOLUME and NETMASK go to every terminal unchanged. Only ADDRESS varies, which is why
        // want always starts with those two keys.
        const Ticked ticked = {{"AI_VOLUME", "60"}, {"ADDRESS", c.base}, {"NETMASK", "255.0.0.0"}};
        const std::vector<BatchTerminalSetting> plan = planBatchSetting(ticked, c.terminals);
        // The plan always has one entry per terminal, even when addresses run out. Example: five
        // from .251 yields .251, .252, .253, then two entries without ADDRESS and with
        // addressLeftOut set. A malformed or empty base drops ADDRESS without setting the flag.
        ASSERT_EQ(plan.size(), size_t(c.terminals));
        for (int i = 0; i < c.terminals; ++i) {
            SCOPED_TRACE(i);
            Map want = {{"AI_VOLUME", "60"}, {"NETMASK", "255.0.0.0"}};
            if (c.addresses[size_t(i)])
                want.insert("ADDRESS", c.addresses[size_t(i)]);
            EXPECT_EQ(plan[size_t(i)].update, want);
            EXPECT_EQ(plan[size_t(i)].addressLeftOut, !c.leftOut.empty() && c.leftOut[size_t(i)]);
        }
    }
    // Nothing ticked: one empty map per terminal.
    const auto empty = planBatchSetting({}, 3);
    ASSERT_EQ(empty.size(), 3u);
    for (const auto& s : empty)
        EXPECT_TRUE(s.update.isEmpty());
}

// Emission order follows the order the dialog was given (C, A, B). It is not sorted by id.
TEST_F(BatchTest, StartSetEmitsOneMapPerTerminalInTableOrder) {
    QVector<DeviceInfo> chosen = {terminal("C"), terminal("A"), terminal("B")};
    DeviceBatchSetDlg dialog(chosen);
    DeviceSetModel* m = dialog.setModel();
    m->setData(value(*m, DeviceSetModel::AiVolumeRow), "60");
    tick(*m, DeviceSetModel::AiVolumeRow);
    m->setData(value(*m, DeviceSetModel::AddressRow), "192.168.1.10");
    tick(*m, DeviceSetModel::AddressRow);
    // A value typed but not ticked is not sent.
    m->setData(value(*m, DeviceSetModel::AoVolumeRow), "20");

    // Only ticked rows reach the maps. AO_VOLUME was typed but never ticked, so it stays out.
    const auto sent = collect(dialog);
    ASSERT_EQ(sent.size(), 3u);
    const char* ids[] = {"C", "A", "B"};
    const char* addresses[] = {"192.168.1.10", "192.168.1.11", "192.168.1.12"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sent[size_t(i)].first, ids[i]);
        EXPECT_EQ(sent[size_t(i)].second, (Map{{"AI_VOLUME", "60"}, {"ADDRESS", addresses[i]}}));
    }
    // The dialog stays open and can set again; a second run starts from the base again.
    EXPECT_EQ(collect(dialog)[0].second.value("ADDRESS"), "192.168.1.10");

    // Nothing ticked still hands one empty map per terminal.
    DeviceBatchSetDlg plain(chosen);
    const auto none = collect(plain);
    ASSERT_EQ(none.size(), 3u);
    for (const auto& s : none)
        EXPECT_TRUE(s.second.isEmpty());
}

// Five terminals from .251: three addresses exist. The last two keep their other settings,
// get no ADDRESS, and their NOTICE says why, also after a reply replaced it.
TEST_F(BatchTest, TerminalsPastTheLastAddressAreToldAndGetTheirOtherSettings) {
    // Five terminals from .251 leave only three addresses: .251 to .253.
    DeviceBatchSetDlg dialog(terminals(5));
    DeviceSetModel* m = dialog.setModel();
    m->setData(value(*m, DeviceSetModel::AddressRow), "192.168.1.251");
    tick(*m, DeviceSetModel::AddressRow);
    m->setData(value(*m, DeviceSetModel::RebootEnableRow), "1");
    tick(*m, DeviceSetModel::RebootEnableRow);
    const auto sent = collect(dialog);
    ASSERT_EQ(sent.size(), 5u);
    QStringList given;
    for (const auto& s : sent) {
        // REBOOT_ENABLE reaches all five terminals, including the two that get no ADDRESS.
        EXPECT_EQ(s.second.value("REBOOT_ENABLE"), "1");
        if (s.second.contains("ADDRESS"))
            given << s.second.value("ADDRESS");
    }
    EXPECT_EQ(given, (QStringList{"192.168.1.251", "192.168.1.252", "192.168.1.253"}));
    // The dialog's own device table records which terminals were left out. Rows 0–2 keep an empty
    // NOTICE, and rows 3 and 4 get noAddressLeftText.
    DeviceSelectionModel* table = dialog.selectionModel();
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(table->deviceAt(row)->notice.reported,
                  row < 3 ? QString() : DeviceBatchSetDlg::noAddressLeftText())
            << row;
    // A forwarded reply keeps the explanation beside the terminal's message.
    emit dialog.updateDeviceColumnValue("T4", "NOTICE", "dev reboot config request is sent");
    emit dialog.updateDeviceColumnValue("T1", "NOTICE", "dev reboot config request is sent");
    EXPECT_EQ(table->deviceAt(4)->notice.reported,
              "dev reboot config request is sent; " + DeviceBatchSetDlg::noAddressLeftText());
    EXPECT_EQ(table->deviceAt(1)->notice.reported, "dev reboot config request is sent");
    // Replies for other columns are forwarded into the table as well.
    emit dialog.updateDeviceColumnValue("T4", "AI_VOLUME", "5");
    EXPECT_EQ(table->deviceAt(4)->aiVolume.reported, "5");
}

TEST_F(BatchTest, TheWindowShowsTheTickedFieldsAndTheLayout) {
    DeviceBatchSetDlg dialog(terminals(2));
    EXPECT_EQ(dialog.windowTitle(), "Devices Setting");
    EXPECT_EQ(dialog.minimumSize(), QSize(1000, 400));
    EXPECT_EQ(dialog.fieldsLabel()->text(), "The fields currently updated are: ");
    DeviceSetModel* m = dialog.setModel();
    tick(*m, DeviceSetModel::ProtoRow);
    tick(*m, DeviceSetModel::AiVolumeRow);
    // The label lists ticked keys in table order, not in the order they were ticked. AI_VOLUME
    // (row 2) comes before PROTO (row 7), although PROTO was ticked first.
    EXPECT_EQ(dialog.fieldsLabel()->text(), "The fields currently updated are: AI_VOLUME,PROTO");
    tick(*m, DeviceSetModel::AiVolumeRow, false);
    EXPECT_EQ(dialog.fieldsLabel()->text(), "The fields currently updated are: PROTO");
    tick(*m, DeviceSetModel::GatewayRow);
    // GATEWAY was ticked, but switching to DHCP unticks it, so the label drops it again.
    m->setData(value(*m, DeviceSetModel::ProtoRow), "dhcp");
    EXPECT_EQ(dialog.fieldsLabel()->text(), "The fields currently updated are: PROTO");

    // The device list uses the selection model and lets one row be selected at a time.
    EXPECT_EQ(dialog.deviceView()->model(), dialog.selectionModel());
    EXPECT_EQ(dialog.deviceView()->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(dialog.settingsView()->model(), m);
    // The settings view edits through DeviceSetDelegate, which supplies the editor for each row.
    EXPECT_NE(qobject_cast<DeviceSetDelegate*>(dialog.settingsView()->itemDelegate()), nullptr);
    bool prompt = false;
    for (QLabel* l : dialog.findChildren<QLabel*>())
        prompt = prompt || l->text() == "batch setting device:Press ctrl + left mouse button to "
                                        "select multiple items";
    EXPECT_TRUE(prompt);
    EXPECT_EQ(dialog.startButton()->text(), "Start Set");
    // The selection model's completed signal re-enables Start Set after it has been disabled.
    dialog.startButton()->setEnabled(false);
    emit dialog.selectionModel()->completed();
    EXPECT_TRUE(dialog.startButton()->isEnabled());
}

// The PROTO row edited through its view and delegate, as a user does.
TEST_F(BatchTest, ProtoIsChosenFromTheDropDown) {
    DeviceBatchSetDlg dialog(terminals(1));
    // The dialog is sized and shown so the view can lay out and open a real editor widget at the
    // cell.
    dialog.resize(1000, 500);
    dialog.show();
    QTableView* view = dialog.settingsView();
    const QModelIndex proto = value(*dialog.setModel(), DeviceSetModel::ProtoRow);
    view->setCurrentIndex(proto);
    view->edit(proto);
    // The delegate gives PROTO a combo box, opened on the current text "static".
    auto* combo = qobject_cast<QComboBox*>(view->indexWidget(proto));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentText(), "static");
    // Entry 0 is the one whose text ends up stored as "dhcp".
    combo->setCurrentIndex(0);
    // commitData writes the combo's choice into the model, and closeEditor then ends the edit, as
    // happens when a user leaves the cell.
    emit view->itemDelegate()->commitData(combo);
    emit view->itemDelegate()->closeEditor(combo);
    EXPECT_EQ(dialog.setModel()->setting(DeviceSetModel::ProtoRow).value.reported, "dhcp");
    // Once the stored PROTO is dhcp, the model reports that addressing is no longer static.
    EXPECT_FALSE(dialog.setModel()->staticAddressing());
}

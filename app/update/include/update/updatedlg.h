// Public: the modal update dialog. It lists the chosen terminals with their progress
// (UpdateModel), shows the loaded bundle (BundleModel), opens another bundle file,
// chooses the address this computer advertises, and starts the update.
#pragma once

#include "devicetable/deviceinfo.h"

#include <QDialog>
#include <QVector>

#include <functional>

class BundleModel;
class KubBundle;
class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class UpdateModel;

class UpdateDlg : public QDialog {
    Q_OBJECT
public:
    // Shows an open-file dialog and gives the chosen file, or empty on cancel.
    using FileChooser = std::function<QString(QWidget* parent, const QString& caption,
                                              const QString& folder, const QString& filter)>;

    // Clicks on the device table after which "Forced Start Update" shows.
    static constexpr int kClicksForForcedUpdate = 11;

    explicit UpdateDlg(const QVector<DeviceInfo>& devices, QWidget* parent = nullptr);
    ~UpdateDlg() override;

    // Replaces QFileDialog::getOpenFileName; tests answer with a path.
    void setFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }

    UpdateModel* model() const { return model_; }
    BundleModel* bundleModel() const { return bundleModel_; }
    QTableView* deviceView() const { return deviceView_; }
    QTableView* bundleView() const { return bundleView_; }
    QLabel* bundlePathLabel() const { return pathLabel_; }
    QPushButton* openButton() const { return openButton_; }
    QPushButton* forcedStartButton() const { return forcedButton_; }
    QPushButton* closeButton() const { return closeButton_; }
    QPushButton* startButton() const { return startButton_; }
    QComboBox* addressChooser() const { return addressChooser_; }

public slots:
    void openBundleFile();
    void startUpdate();
    void forcedStartUpdate();
    void closeWindow();
    // Enables both start buttons.
    void onCompleted();
    // Counts clicks on the device table; from the 11th on "Forced Start Update" shows.
    void showForcedUpdateBtn();
    // Keeps the last changed row in sight.
    void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                       const QVector<int>& roles);

private:
    void buildWindow();
    void showBundlePath();
    bool bundleHasEntries() const;

    KubBundle* bundle_;
    UpdateModel* model_ = nullptr;
    BundleModel* bundleModel_ = nullptr;
    QTableView* deviceView_ = nullptr;
    QLabel* pathLabel_ = nullptr;
    QTableView* bundleView_ = nullptr;
    QPushButton* openButton_ = nullptr;
    QPushButton* forcedButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QComboBox* addressChooser_ = nullptr;
    int clicks_ = 0;
    FileChooser chooser_;
};

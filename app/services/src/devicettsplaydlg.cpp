#include "services/devicettsplaydlg.h"

#include "devicetable/selectionmodel.h"
#include "services/dialogframe.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// The voices as the drop-down shows them (the request carries the untranslated name).
const char* const kVoiceLabels[] = {
    QT_TRANSLATE_NOOP("DeviceTtsPlayDlg", "xiaoyan"),
    QT_TRANSLATE_NOOP("DeviceTtsPlayDlg", "xiaofeng"),
};
} // namespace

DeviceTtsPlayDlg::DeviceTtsPlayDlg(const QVector<DeviceInfo>& devices, QWidget* parent)
    : QDialog(parent), text_(QStringLiteral("请输入需要播报的内容")), call_(blockingHttpCall()) {
    selectionModel_ = new DeviceSelectionModel(devices, this);
    connect(this, &DeviceTtsPlayDlg::updateDeviceColumnValue, selectionModel_,
            &DeviceSelectionModel::updateDeviceColumnValue);
    connect(selectionModel_, &DeviceSelectionModel::completed, this,
            &DeviceTtsPlayDlg::onCompleted);
    connect(selectionModel_, &QAbstractItemModel::dataChanged, this,
            &DeviceTtsPlayDlg::onDataChanged);
    buildWindow();
    // Every way of closing (button, title bar, Escape) ends a run under way.
    connect(this, &QDialog::finished, this, [this] { closing_ = sending_; });
}

DeviceTtsPlayDlg::~DeviceTtsPlayDlg() = default;

void DeviceTtsPlayDlg::buildWindow() {
    const DialogFrame frame = buildDialogFrame(
        *this, *selectionModel_, tr("Devices Setting"), QStringLiteral(":/images/setting.png"),
        tr("Devices Info"), tr("tts播报") + QStringLiteral(": ") + tr("请输入要播放的文字"));
    view_ = frame.view;
    frame.line->setMaximumHeight(20);
    QVBoxLayout* layout = frame.layout;
    const QFont font = serviceDialogFont();

    textField_ = new QLineEdit(text_, this);
    textField_->setFont(font);
    textField_->setMinimumWidth(200);
    textField_->setMinimumHeight(30);
    connect(textField_, &QLineEdit::textChanged, this, [this](const QString& text) {
        text_ = text;
        updateStartButton();
    });
    layout->addWidget(textField_);

    auto* fields = new QGridLayout;
    volumeField_ = new QLineEdit(QString::number(volume_), this);
    speedField_ = new QLineEdit(QString::number(speed_), this);
    for (QLineEdit* field : {volumeField_, speedField_}) {
        field->setFont(font);
        field->setMaximumWidth(100);
    }
    // No range is enforced: the terminal judges the value.
    connect(volumeField_, &QLineEdit::textChanged, this,
            [this](const QString& text) { volume_ = text.toInt(); });
    connect(speedField_, &QLineEdit::textChanged, this,
            [this](const QString& text) { speed_ = text.toInt(); });
    voiceChooser_ = new QComboBox(this);
    voiceChooser_->setFont(font);
    for (const char* voice : kVoiceLabels)
        voiceChooser_->addItem(tr(voice));
    const std::pair<QString, QWidget*> rows[] = {
        {tr("volume: "), volumeField_}, {tr("speed: "), speedField_}, {tr("vcn: "), voiceChooser_}};
    for (int row = 0; row < 3; ++row) {
        QLabel* label = addLabelledRow(*fields, row, rows[row].first, rows[row].second);
        label->setMaximumWidth(100);
        label->setMinimumHeight(30);
    }
    fields->setColumnStretch(2, 1);
    layout->addLayout(fields);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    closeButton_ = new QPushButton(tr("Close Window"), this);
    startButton_ = new QPushButton(tr("Start Play"), this);
    for (QPushButton* b : {closeButton_, startButton_}) {
        b->setFont(font);
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    connect(closeButton_, &QPushButton::clicked, this, &DeviceTtsPlayDlg::closeWindow);
    connect(startButton_, &QPushButton::clicked, this, &DeviceTtsPlayDlg::startPlay);
    layout->addLayout(buttons);
    updateStartButton();
}

void DeviceTtsPlayDlg::updateStartButton() {
    startButton_->setEnabled(!sending_ && !text_.isEmpty());
}

TextToSpeechReq DeviceTtsPlayDlg::currentRequest() const {
    TextToSpeechReq req;
    req.text = text_.toStdString();
    const int voice = voiceChooser_->currentIndex();
    req.vcn = voice == 0 || voice == 1 ? voices_[size_t(voice)] : voices_.front();
    req.speed = speed_;
    req.volume = volume_;
    return req;
}

void DeviceTtsPlayDlg::startPlay() {
    if (sending_)
        return;
    sending_ = true;
    closing_ = false;
    updateStartButton();
    speakOnTerminals(*selectionModel_, currentRequest(), call_, [this] { return closing_; });
    sending_ = false;
    updateStartButton();
}

void DeviceTtsPlayDlg::closeWindow() {
    close();
}

void DeviceTtsPlayDlg::onCompleted() {
    startButton_->setEnabled(true);
}

void DeviceTtsPlayDlg::onDataChanged(const QModelIndex&, const QModelIndex& bottomRight,
                                     const QVector<int>&) {
    view_->scrollTo(bottomRight);
}

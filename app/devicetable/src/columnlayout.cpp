#include "devicetable/columnlayout.h"

#include "devicetable/devicesmodel.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHeaderView>

#include <algorithm>

void applyColumnLayout(QHeaderView* header, const std::vector<ColumnMeta>& columns) {
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    for (size_t c = 0; c < columns.size(); ++c)
        if (columns[c].width == -1)
            header->setSectionResizeMode(int(c), QHeaderView::Stretch);
    header->setResizeContentsPrecision(0);
}

void applyDeviceColumnLayout(QHeaderView* header) {
    applyColumnLayout(header, DevicesModel::columns());
}

namespace {

// Watches one header (its child, so it goes with it).
class StretchGuard : public QObject {
public:
    StretchGuard(QHeaderView* header, std::vector<int> stretching)
        : QObject(header), header_(header), stretching_(std::move(stretching)) {
        header->installEventFilter(this);
        if (QAbstractItemModel* model = header->model()) {
            connect(model, &QAbstractItemModel::modelReset, this, &StretchGuard::fit);
            connect(model, &QAbstractItemModel::dataChanged, this, &StretchGuard::fit);
            connect(model, &QAbstractItemModel::rowsInserted, this, &StretchGuard::fit);
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == header_ && event->type() == QEvent::Resize)
            fit();
        return false;
    }

    void fit() {
        auto* view = qobject_cast<QAbstractItemView*>(header_->parentWidget());
        int needed = 0;
        for (int c = 0; c < header_->count(); ++c)
            needed += std::max(header_->sectionSizeHint(c), view ? view->sizeHintForColumn(c) : 0);
        const QHeaderView::ResizeMode mode =
            needed > header_->width() ? QHeaderView::ResizeToContents : QHeaderView::Stretch;
        for (int c : stretching_)
            if (c < header_->count() && header_->sectionResizeMode(c) != mode)
                header_->setSectionResizeMode(c, mode);
    }

private:
    QHeaderView* header_;
    std::vector<int> stretching_;
};

} // namespace

void keepStretchedColumnsReadable(QHeaderView* header, const std::vector<ColumnMeta>& columns) {
    std::vector<int> stretching;
    for (size_t c = 0; c < columns.size(); ++c)
        if (columns[c].width == -1)
            stretching.push_back(int(c));
    new StretchGuard(header, std::move(stretching));
}

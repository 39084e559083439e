/*
 * Lays out and prints the two-line device label. The name's font shrinks with its UTF-8 length,
 * each line carries its own font and baseline, and one painting routine serves printers and any
 * other paint device.
 */
#include "shell/labelprint.h"

#include <QPainter>
#include <QPrinter>

// Example: a name of five Chinese characters is 15 bytes and loses 2 points.
int labelNameReduction(int utf8Bytes) {
    if (utf8Bytes <= 14)
        return 0;
    if (utf8Bytes == 15)
        return 2;
    if (utf8Bytes <= 17)
        return 4;
    if (utf8Bytes <= 19)
        return 6;
    return 8;
}

QFont labelFont(int pointSize) {
    // QFont::Black on Qt's 0 to 99 weight scale.
    return QFont(QStringLiteral("黑体"), pointSize, 87);
}

std::array<LabelLine, 2> labelLines(const QString& name, const QString& code, int devNameFontSize,
                                    int codeFontSize) {
    // With devNameFontSize 16 and that 15-byte name, the name is drawn at 14 points while the code
    // keeps codeFontSize.
    const int nameSize = devNameFontSize - labelNameReduction(name.toUtf8().size());
    return {LabelLine{name, labelFont(nameSize), QPoint(0, 30)},
            LabelLine{code, labelFont(codeFontSize), QPoint(0, 60)}};
}

void paintLabel(QPainter& painter, const std::array<LabelLine, 2>& lines) {
    for (const LabelLine& line : lines) {
        painter.setFont(line.font);
        painter.drawText(line.baseline, line.text);
    }
}

QPageSize labelPageSize() {
    return QPageSize(QSizeF(30, 20), QPageSize::Millimeter, QStringLiteral("label 30x20"),
                     QPageSize::ExactMatch);
}

bool printLabelPage(QPrinter& printer, const std::array<LabelLine, 2>& lines) {
    // Set before begin(), so the job starts on label paper.
    printer.setPageSize(labelPageSize());
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    paintLabel(painter, lines);
    // Ending the painter sends the page to the printer.
    return painter.end();
}

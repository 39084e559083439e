// Public: the device label, 30 mm by 20 mm: the terminal's name over its DEV_ID, in "黑体"
// at weight 87. One painting function serves the printer and anything else that paints
// (tests render labels to PDF files and images through it).
#pragma once

#include <QFont>
#include <QPageSize>
#include <QPoint>
#include <QString>

#include <array>

class QPainter;
class QPrinter;

// Points taken off the name's size for a name of `utf8Bytes` bytes: none up to 14 (four
// Chinese characters of three bytes each), 2 at 15, 4 at 16 and 17, 6 at 18 and 19, 8 from 20.
int labelNameReduction(int utf8Bytes);

// The label font at a point size; sizes of 0 or less are handed on as they are and give the
// toolkit's fallback size.
QFont labelFont(int pointSize);

struct LabelLine {
    QString text;
    QFont font;
    QPoint baseline; // in device units of the paint device
};

// Line 1: the name at `devNameFontSize` less its reduction, baseline (0, 30); line 2: the
// code at `codeFontSize`, baseline (0, 60).
std::array<LabelLine, 2> labelLines(const QString& name, const QString& code, int devNameFontSize,
                                    int codeFontSize);

// Draws the lines with an active painter.
void paintLabel(QPainter& painter, const std::array<LabelLine, 2>& lines);

// The custom paper of a label.
QPageSize labelPageSize();

// One print job of one page on `printer`: sets the label paper, paints, and ends the job.
// False when painting could not begin on the printer.
bool printLabelPage(QPrinter& printer, const std::array<LabelLine, 2>& lines);

/*
 * Turns a Report into the bytes of one output format: aligned text columns, pretty JSON or CSV. It
 * also derives the report's failure count and exit status from its RESULT column. render picks the
 * format. The text form is the only one that honours textColumns; JSON and CSV always carry every
 * column.
 */
#include "cli/output.h"

#include "shell/devicelistcsv.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <functional>

namespace cli {

int Report::failedCount() const {
    const int c = resultColumn();
    if (c < 0)
        return 0;
    // A row counts as failed when its RESULT cell is anything but kOk, including a row too short
    // to have one.
    return int(std::count_if(rows.begin(), rows.end(), [c](const QStringList& row) {
        return row.value(c) != QLatin1String(kOk);
    }));
}

int Report::exitStatus() const {
    if (resultColumn() < 0)
        return 0;
    // A report with a result column but no rows exits 1: acting on no terminal counts as failure.
    return rows.isEmpty() || failedCount() > 0 ? 1 : 0;
}

namespace {

// Code points in these ranges take two terminal columns; all others take one.
bool wide(uint cp) {
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0x303E) ||
           (cp >= 0x3041 && cp <= 0x33FF) || (cp >= 0x3400 && cp <= 0x4DBF) ||
           (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xA000 && cp <= 0xA4CF) ||
           (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
           (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1F64F) ||
           (cp >= 0x20000 && cp <= 0x3FFFD);
}

QString oneLine(QString text) {
    // CRLF must become one space before single CRs and LFs are replaced; otherwise it would turn
    // into two spaces.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return text;
}

QByteArray renderText(const Report& report) {
    QVector<int> shown;
    for (int c = 0; c < report.columns.size(); ++c)
        if (report.textColumns.isEmpty() || report.textColumns.contains(report.columns[c]))
            shown.append(c);
    // Each width is the widest of the header and every cell, measured after oneLine. This keeps
    // the padding below from ever going negative.
    QVector<int> widths;
    for (int c : shown) {
        int w = displayWidth(report.columns[c]);
        for (const QStringList& row : report.rows)
            w = std::max(w, displayWidth(oneLine(row.value(c))));
        widths.append(w);
    }
    QByteArray out;
    const auto line = [&](const std::function<QString(int)>& value) {
        QString text;
        for (int i = 0; i < shown.size(); ++i) {
            const QString v = value(shown[i]);
            text += v;
            // Pads to the column width plus two spaces of gap. With width 6 and "ab" that is 6 - 2
            // + 2 = 6 spaces. The last column gets no padding, so lines carry no trailing spaces.
            if (i + 1 < shown.size())
                text += QString(widths[i] - displayWidth(v) + 2, QLatin1Char(' '));
        }
        out += text.toUtf8() + '\n';
    };
    line([&](int c) { return report.columns[c]; });
    for (const QStringList& row : report.rows)
        line([&](int c) { return oneLine(row.value(c)); });
    return out;
}

QByteArray renderJson(const Report& report) {
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buffer);
    w.SetIndent(' ', 2);
    const auto string = [&](const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        w.String(utf8.constData(), rapidjson::SizeType(utf8.size()));
    };
    w.StartObject();
    w.Key("command");
    string(report.command);
    w.Key("terminals");
    w.StartArray();
    // Every cell is written as a JSON string, keyed by its column name. Cells missing from a short
    // row come out as "".
    for (const QStringList& row : report.rows) {
        w.StartObject();
        for (int c = 0; c < report.columns.size(); ++c) {
            const QByteArray key = report.columns[c].toUtf8();
            w.Key(key.constData(), rapidjson::SizeType(key.size()));
            string(row.value(c));
        }
        w.EndObject();
    }
    w.EndArray();
    // The succeeded and failed counts appear only for reports that have a RESULT column.
    if (report.resultColumn() >= 0) {
        w.Key("succeeded");
        w.Int(report.rows.size() - report.failedCount());
        w.Key("failed");
        w.Int(report.failedCount());
    }
    w.EndObject();
    return QByteArray(buffer.GetString(), int(buffer.GetSize())) + '\n';
}

QByteArray renderCsv(const Report& report) {
    const auto line = [](const QStringList& values) {
        QStringList fields;
        for (const QString& v : values)
            fields.append(csvField(v));
        // CRLF as RFC 4180 writes it; every reader takes it.
        return fields.join(QLatin1Char(',')).toUtf8() + "\r\n";
    };
    // Short rows are padded with empty cells so every CSV line has as many fields as the header.
    QByteArray out = line(report.columns);
    for (const QStringList& row : report.rows) {
        QStringList values;
        for (int c = 0; c < report.columns.size(); ++c)
            values.append(row.value(c));
        out += line(values);
    }
    return out;
}

} // namespace

int displayWidth(const QString& text) {
    int width = 0;
    // Counts code points, not UTF-16 units, so a character outside the BMP adds its width once.
    const QVector<uint> points = text.toUcs4();
    for (uint cp : points)
        width += wide(cp) ? 2 : 1;
    return width;
}

QByteArray render(const Report& report, Format format) {
    switch (format) {
    case Format::Json:
        return renderJson(report);
    case Format::Csv:
        return renderCsv(report);
    case Format::Text:
        break;
    }
    return renderText(report);
}

} // namespace cli

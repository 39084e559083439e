// Public: the command line's option grammar, pure. "--name value", "--name=value" and flags;
// "-c", "-h" and "-v" as single letters; "--" ends the options.
#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

namespace cli {

struct OptionDef {
    const char* name; // without dashes: "json", "wait", "c"
    bool takesValue;
};

struct Arguments {
    QMap<QString, QString> values; // options with a value; the last one given wins
    QSet<QString> flags;
    QStringList positionals;

    bool has(const char* name) const {
        return flags.contains(QLatin1String(name)) || values.contains(QLatin1String(name));
    }
    QString value(const char* name, const QString& fallback = QString()) const {
        return values.value(QLatin1String(name), fallback);
    }
};

// Parses `args` against `defs`. With `stopAtPositional`, parsing ends before the first
// positional argument and `*consumed` says how many were read. False with a message that
// names the problem (an unknown option, a missing value, a value given to a flag).
bool parseArguments(const QStringList& args, const std::vector<OptionDef>& defs,
                    bool stopAtPositional, Arguments* out, int* consumed, QString* error);

// The decimal integer in text, within [min, max]; false otherwise.
bool parseNumber(const QString& text, int min, int max, int* value);

} // namespace cli

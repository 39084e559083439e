/*
 * Splits the command line into flags, option values and positionals in one left-to-right pass,
 * looking each option up in the definitions it is given. Parsing stops at the first problem;
 * nothing is rolled back, so `out` may already hold the options read before it. parseNumber reads
 * option values that must be bounded integers.
 */
#include "cli/args.h"

#include "cli/texts.h"

namespace cli {

namespace {

// Linear search, so the first definition with the name wins; nullptr tells the caller the option
// is unknown.
const OptionDef* find(const std::vector<OptionDef>& defs, const QString& name) {
    for (const OptionDef& s : defs)
        if (name == QLatin1String(s.name))
            return &s;
    return nullptr;
}

} // namespace

bool parseArguments(const QStringList& args, const std::vector<OptionDef>& defs,
                    bool stopAtPositional, Arguments* out, int* consumed, QString* error) {
    // Declared outside the loop because its final value is the count reported through `consumed`.
    int i = 0;
    bool optionsEnded = false;
    for (; i < args.size(); ++i) {
        const QString& a = args[i];
        // A lone "-" is too short to be an option and is taken as a positional; after "--" every
        // argument is positional.
        const bool option = !optionsEnded && a.size() > 1 && a.startsWith(QLatin1Char('-'));
        if (!option) {
            // Breaks before incrementing, so `i` is the index of the positional: for "--json scan
            // all", consumed is 1.
            if (stopAtPositional)
                break;
            out->positionals.append(a);
            continue;
        }
        if (a == QLatin1String("--")) {
            optionsEnded = true;
            // The "--" itself counts as consumed, so the caller's next argument is the one after
            // it.
            if (stopAtPositional) {
                ++i;
                break;
            }
            continue;
        }
        QString name;
        QString value;
        bool inlineValue = false;
        if (a.startsWith(QLatin1String("--"))) {
            name = a.mid(2);
            // Splits at the first "=": "--a=b=c" gives name "a" and value "b=c"; "--=x" gives an
            // empty name, which no definition has.
            const int eq = name.indexOf(QLatin1Char('='));
            if (eq >= 0) {
                value = name.mid(eq + 1);
                name = name.left(eq);
                inlineValue = true;
            }
        } else if (a.size() == 2) {
            name = a.mid(1);
        } else {
            *error = Cli::tr("unknown option %1").arg(a);
            return false;
        }
        const OptionDef* def = find(defs, name);
        if (!def) {
            *error = Cli::tr("unknown option %1").arg(a);
            return false;
        }
        if (!def->takesValue) {
            if (inlineValue) {
                *error = Cli::tr("option %1 takes no value").arg(QLatin1String("--") + name);
                return false;
            }
            out->flags.insert(name);
            continue;
        }
        if (!inlineValue) {
            if (i + 1 >= args.size()) {
                *error = Cli::tr("option %1 needs a value").arg(a);
                return false;
            }
            // The next argument is taken even when it starts with a dash: "--wait -5" gives the
            // value "-5".
            value = args[++i];
        }
        // insert replaces an earlier value for the same name, which makes the last occurrence win.
        out->values.insert(name, value);
    }
    if (consumed)
        *consumed = i;
    return true;
}

bool parseNumber(const QString& text, int min, int max, int* value) {
    bool ok = false;
    // Blanks around the number are ignored (" 42 " reads as 42); on failure or out of range *value
    // is left as it was.
    const int n = text.trimmed().toInt(&ok, 10);
    if (!ok || n < min || n > max)
        return false;
    *value = n;
    return true;
}

} // namespace cli

/*
 * Derives where translations and logs are looked for from the executable's folder. An installed
 * tree is recognised by its translations folder existing, and the relative path can be replaced at
 * build time through the macro.
 */
#include "shell/layout.h"

#include <QDir>
#include <QFileInfo>

#ifndef TESMO_TRANSLATIONS_FROM_BINDIR
#define TESMO_TRANSLATIONS_FROM_BINDIR "../share/tesmo-man/translations"
#endif

namespace tesmo::layout {

QString installedTranslationsFromBin() {
    return QStringLiteral(TESMO_TRANSLATIONS_FROM_BINDIR);
}

QStringList translationDirs(const QString& exeDir) {
    // For exeDir /opt/t/bin, cleanPath gives /opt/t/share/tesmo-man/translations.
    return {exeDir, QDir::cleanPath(exeDir + QLatin1Char('/') + installedTranslationsFromBin())};
}

bool isInstalled(const QString& exeDir) {
    return QFileInfo(translationDirs(exeDir).last()).isDir();
}

QString logsDir(const QString& exeDir) {
    const QString chosen = qEnvironmentVariable("TESMO_LOG_DIR");
    if (!chosen.isEmpty())
        return chosen;
    return isInstalled(exeDir) ? QString() : exeDir + QStringLiteral("/logs");
}

} // namespace tesmo::layout

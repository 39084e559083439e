// Public: the translation context of the command line's own texts ("cli::Cli").
#pragma once

#include <QCoreApplication>

namespace cli {

struct Cli {
    Q_DECLARE_TR_FUNCTIONS(cli::Cli)
};

} // namespace cli

// Public: what a batch setting sends to each chosen terminal, without a window. The ticked
// settings go to every terminal; a ticked ADDRESS is a base from which the terminals get
// consecutive addresses in the order given. The batch-setting dialog and the command line
// both use it.
#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <vector>

// The highest last octet a batch hands out.
inline constexpr int kLastBatchOctet = 253;

struct BatchTerminalSetting {
    // Column key -> value, as dealDeviceSet takes it.
    QMap<QString, QString> update;
    // True when ADDRESS was ticked with a usable base but no address up to .253 was left
    // for this terminal: it gets its other settings only.
    bool addressLeftOut = false;
};

// One entry per terminal. `ticked` holds key and value of every ticked setting in row order.
// A base address of four dot-separated parts gives the first terminal its fourth part read
// as a number (0 when it is not one), the next terminals the following numbers up to
// kLastBatchOctet; the terminals after that get no ADDRESS (addressLeftOut), so no two of
// them are given the same one. A base of any other shape sends no ADDRESS at all.
std::vector<BatchTerminalSetting> planBatchSetting(const QList<QPair<QString, QString>>& ticked,
                                                   int terminals);

// Public: the device list as CSV, without a window: the identities and network settings
// of terminals, one line each, from the values they last reported. The window's "Export"
// and the command line write the same bytes.
#pragma once

#include "devicetable/deviceinfo.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// Keys of the columns, in file order; their translations (context "MainWindow") make the
// window's header line.
const QStringList& deviceListColumns();

// One value as a CSV field: as it is, or, when it holds a comma, a double quote, a
// carriage return or a line feed, between double quotes with every quote doubled
// (RFC 4180), so it cannot shift the columns after it.
QString csvField(const QString& value);

// The whole file, UTF-8 without byte-order mark, each line ended by "\n" (text mode turns
// it into the platform's line end): `header` joined by commas, then per terminal DEV_ID,
// HW_ADDR, a tab and DEV_SERIAL (the tab keeps spreadsheets from reading the serial as a
// number), DEV_NAME, ADDRESS, NETMASK, GATEWAY, BROADCAST_SERVER, BROADCAST_PORT.
QByteArray deviceListCsv(const QStringList& header, const QVector<DeviceInfo>& devices);

// Public: CSV text as spreadsheets save it (RFC 4180), read without Qt. Pure functions over
// bytes: they never fail on any input, they answer with records or with an error that
// names the line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace cli {

struct CsvRecord {
    int line = 0; // the line the record starts on, from 1
    std::vector<std::string> fields;
};

struct CsvResult {
    std::vector<CsvRecord> records;
    // Empty when the text was read whole; otherwise what is wrong, at errorLine.
    std::string error;
    int errorLine = 0;

    bool ok() const { return error.empty(); }
};

// Reads every record: fields separated by ",", records ended by CRLF, LF or CR (the last one
// may have no end). A field that starts with a double quote runs to the quote that closes
// it, doubled quotes standing for one; it may hold commas and line ends. A UTF-8 byte-order
// mark before the first record is skipped, and so are empty lines. Errors: a quoted field
// that is never closed, and anything but a comma or a line end after a closing quote.
// Bytes are kept as they are (see validUtf8).
CsvResult parseCsv(const char* data, std::size_t size);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool validUtf8(const std::string& text);

} // namespace cli

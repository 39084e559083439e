/*
 * Parses CSV text into records of byte-string fields and checks that a field is well-formed UTF-8.
 * parseCsv walks the buffer once with a single index and a running line counter, so each record
 * and each error carries the line where it starts. It accepts CR, LF or CRLF line ends and fields
 * in double quotes. validUtf8 is separate, so callers can check each field after parsing.
 */
#include "cli/csv.h"

namespace cli {

// A parse error stops at once and returns the records read so far, with error and errorLine set.
CsvResult parseCsv(const char* data, std::size_t size) {
    CsvResult result;
    std::size_t i = 0;
    // Skips a UTF-8 byte order mark, which spreadsheets often write first, so it does not end up
    // in the first column name.
    if (size >= 3 && static_cast<unsigned char>(data[0]) == 0xEF &&
        static_cast<unsigned char>(data[1]) == 0xBB && static_cast<unsigned char>(data[2]) == 0xBF)
        i = 3;
    int line = 1;
    // Consumes a line end at i (CRLF counts once); true when there was one.
    const auto lineEnd = [&]() {
        if (i < size && data[i] == '\r') {
            ++i;
            if (i < size && data[i] == '\n')
                ++i;
            ++line;
            return true;
        }
        if (i < size && data[i] == '\n') {
            ++i;
            ++line;
            return true;
        }
        return false;
    };
    while (i < size) {
        CsvRecord record;
        record.line = line;
        bool recordDone = false;
        while (!recordDone) {
            std::string field;
            // Only a quote at the very start of a field opens a quoted field; a quote later in an
            // unquoted field is kept as a plain character.
            if (i < size && data[i] == '"') {
                const int opened = line;
                ++i;
                bool closed = false;
                while (i < size) {
                    const char c = data[i];
                    if (c == '"') {
                        // A doubled quote inside quotes is one literal quote: "a""b" gives a"b.
                        if (i + 1 < size && data[i + 1] == '"') {
                            field += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    if (c == '\r' || c == '\n') {
                        // Line ends inside a field are kept as written; CRLF stays CRLF.
                        field += c;
                        if (c == '\r' && i + 1 < size && data[i + 1] == '\n') {
                            field += '\n';
                            ++i;
                        }
                        ++i;
                        ++line;
                        continue;
                    }
                    field += c;
                    ++i;
                }
                if (!closed) {
                    result.error = "a quoted field is not closed";
                    // The error names the line where the quote opened, not the end of the data,
                    // which is where parsing stopped.
                    result.errorLine = opened;
                    return result;
                }
                if (i < size && data[i] != ',' && data[i] != '\r' && data[i] != '\n') {
                    result.error = "a closing quote is followed by something other than a "
                                   "comma or the end of the line";
                    result.errorLine = line;
                    return result;
                }
            } else {
                while (i < size && data[i] != ',' && data[i] != '\r' && data[i] != '\n')
                    field += data[i++];
            }
            record.fields.push_back(std::move(field));
            // A comma at the very end of the data still adds one empty field on the next pass:
            // "a," gives two fields.
            if (i < size && data[i] == ',') {
                ++i;
                continue;
            }
            lineEnd();
            recordDone = true;
        }
        // An empty line is one empty field; it is no record.
        if (record.fields.size() == 1 && record.fields[0].empty())
            continue;
        result.records.push_back(std::move(record));
    }
    return result;
}

bool validUtf8(const std::string& text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra = 0;
        unsigned long cp = 0;
        // Lead bytes C0, C1 and F5 to FF are rejected here, along with stray continuation bytes.
        // C0 and C1 could only start overlong two-byte forms.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is invalid.
        if (i + std::size_t(extra) >= n)
            return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char cc = s[i + std::size_t(k)];
            if ((cc & 0xC0) != 0x80)
                return false;
            // For E2 82 AC, cp goes 0x2, then 0x82, then 0x20AC. That is at least 0x800 and no
            // surrogate, so the check passes.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Rejects overlong three- and four-byte forms, UTF-16 surrogates and code points above
        // U+10FFFF.
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += std::size_t(extra) + 1;
    }
    return true;
}

} // namespace cli

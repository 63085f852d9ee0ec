/*
 * Reads a table of comma-separated values and turns its rows into stations. read gets blocks from
 * the source and passes them to take, a state machine whose state lives in members, so a field, a
 * quoted text or a line break may run over from one block to the next. The texts of a row are
 * collected in row_, with fields_ marking where each one lies, until endRow hands the row to
 * header or station and clears both. header has to come first, as it fills columns_, by which
 * station places its values. finish closes a last row that has no line break.
 */
#include "csv_table.hpp"

#include <string>
#include <vector>

#include "text.hpp"

namespace callbookbuild {
namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;
constexpr std::size_t kNoField = kRecordFieldCount;  // a column left out
constexpr std::size_t kCallsign = 0;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A header's name or a field's name as they are compared: without blanks, ASCII letters
// in lower case.
std::string comparable(std::string_view name) {
    std::string text;
    for (char c : name) {
        if (c == ' ' || c == '\t') continue;
        text += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return text;
}

// The field a header names, or kNoField.
std::size_t fieldNamed(std::string_view header) {
    // A header may give either the name or the key of a field, and "Call Sign" is the same as
    // "callsign" once comparable has dropped blanks and case.
    const std::string name = comparable(header);
    for (std::size_t i = 0; i < kRecordFieldCount; ++i) {
        if (kRecordFields[i].key == nullptr) continue;  // a field that carries nothing
        if (name == comparable(kRecordFields[i].name) || name == comparable(kRecordFields[i].key))
            return i;
    }
    return kNoField;
}

std::string fieldList() {
    std::string list;
    for (const auto& field : kRecordFields) {
        if (field.key == nullptr) continue;
        if (!list.empty()) list += ", ";
        list += field.name;
    }
    return list;
}

class CsvReader {
  public:
    CsvReader(const CsvOptions& options, StationTable& stations, TableReport& report)
        : options_(options), stations_(stations), report_(report) {}

    bool read(const ByteSource& source) {
        std::vector<char> block(kBlock);
        bool first = true;
        for (;;) {
            std::size_t got = 0;
            if (!source(block.data(), block.size(), got)) {
                report_.readFailed = true;
                return false;
            }
            if (got == 0) break;
            std::string_view bytes(block.data(), got);
            // Left in place, the mark would become part of the first column's name, and that
            // column would count as unknown.
            if (first && bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark)
                bytes.remove_prefix(kByteOrderMark.size());
            first = false;
            if (!take(bytes)) return false;
        }
        return finish();
    }

  private:
    // QuoteInQuoted is the state after a quote inside a quoted field: the next byte tells whether
    // it closed the field or was the first half of a doubled one.
    enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted };

    struct Field {
        std::size_t start;  // in row_
        std::size_t length;
        long line;  // where the field starts
        bool quoted;
    };

    bool fail(long line, std::string message) {
        report_.errorLine = line;
        report_.error = std::move(message);
        return false;
    }

    // line_ has already moved on when the field's first byte is a line break, so take puts the
    // right line in afterwards.
    void startField() { fields_.push_back({row_.size(), 0, line_, false}); }

    void endField() { fields_.back().length = row_.size() - fields_.back().start; }

    bool take(std::string_view bytes) {
        const std::size_t size = bytes.size();
        for (std::size_t i = 0; i < size; ++i) {
            const char c = bytes[i];
            // Most bytes are inside an unquoted field: taken a run at a time.
            if (state_ == State::Unquoted && c != ',' && c != '\r' && c != '\n') {
                std::size_t end = i + 1;
                while (end < size && bytes[end] != ',' && bytes[end] != '\r' && bytes[end] != '\n')
                    ++end;
                row_.append(bytes.data() + i, end - i);
                // A run holds no CR, so an LF right after it is a line break of its own. The loop
                // then adds one to i, which makes the byte that ended the run the next one looked
                // at.
                afterCr_ = false;
                i = end - 1;
                if (row_.size() > kMaxRecordLength) return rowTooLong();
                continue;
            }
            // Lines are counted as they end: a CR, an LF not after a CR.
            const long lineOfByte = line_;
            if (c == '\r' || (c == '\n' && !afterCr_)) ++line_;
            // Remembered across blocks, so a CR LF cut in two still counts as one line break.
            afterCr_ = c == '\r';
            switch (state_) {
                case State::FieldStart:
                    if (fields_.empty()) rowLine_ = lineOfByte;
                    startField();
                    fields_.back().line = lineOfByte;
                    if (c == '"') {
                        fields_.back().quoted = true;
                        quoteLine_ = lineOfByte;
                        state_ = State::Quoted;
                    } else if (c == ',') {
                        endField();
                    } else if (c == '\r' || c == '\n') {
                        // The LF of a CR LF comes here as a row of its own, with one empty field,
                        // and endRow drops it as blank.
                        endField();
                        if (!endRow()) return false;
                    } else {
                        row_ += c;
                        state_ = State::Unquoted;
                    }
                    break;
                case State::Unquoted:
                    if (c == ',') {
                        endField();
                        state_ = State::FieldStart;
                    } else if (c == '\r' || c == '\n') {
                        endField();
                        if (!endRow()) return false;
                        state_ = State::FieldStart;
                    } else {
                        row_ += c;
                    }
                    break;
                case State::Quoted:
                    if (c == '"')
                        state_ = State::QuoteInQuoted;
                    else
                        row_ += c;
                    break;
                case State::QuoteInQuoted:
                    if (c == '"') {
                        // The doubled quote stands for one: "a""b" gives a"b.
                        row_ += c;
                        state_ = State::Quoted;
                    } else if (c == ',') {
                        endField();
                        state_ = State::FieldStart;
                    } else if (c == '\r' || c == '\n') {
                        endField();
                        if (!endRow()) return false;
                        state_ = State::FieldStart;
                    } else {
                        return fail(lineOfByte,
                                    "a quoted field goes on after its closing quote; a quote "
                                    "inside a quoted field is written twice");
                    }
                    break;
            }
            // Checked as the row grows and not at its end, so that a quote never closed cannot
            // gather the whole input in memory.
            if (row_.size() > kMaxRecordLength) return rowTooLong();
        }
        return true;
    }

    bool rowTooLong() {
        return fail(rowLine_, "this row is longer than any record can be (" +
                                  std::to_string(kMaxRecordLength) + " bytes)");
    }

    bool finish() {
        if (state_ == State::Quoted)
            return fail(quoteLine_, "the quote that opens this field is never closed");
        // Without fields the input ended with a line break and no row is open. Otherwise the last
        // row lacks its line break: a,b ends in Unquoted with two fields, while a,b, ends in
        // FieldStart and needs a third.
        if (!fields_.empty()) {
            // After a comma at the very end, the row's last field is an empty one.
            if (state_ == State::FieldStart) startField();
            endField();
            if (!endRow()) return false;
        }
        if (!headerSeen_) return fail(line_, "the table is empty: it has no header row");
        if (stations_.size() == 0)
            return fail(line_, "the table holds no station: it has a header row only");
        return true;
    }

    // The view points into row_, so it is valid until endRow clears the row.
    std::string_view text(const Field& field) const {
        return std::string_view(row_).substr(field.start, field.length);
    }

    // A row of commas alone, such as ,, is blank and gets skipped. A quoted field makes the row
    // count even when it is empty, so a row holding just "" is not blank.
    bool blankRow() const {
        for (const Field& field : fields_)
            if (field.length != 0 || field.quoted) return false;
        return true;
    }

    bool endRow() {
        bool ok = true;
        if (!blankRow()) ok = headerSeen_ ? station() : header();
        fields_.clear();
        row_.clear();
        state_ = State::FieldStart;
        return ok;
    }

    bool header() {
        headerSeen_ = true;
        std::string unknown;
        // Column numbers count from 1 here, so that 0 can mean that no column names the field.
        std::vector<std::size_t> columnOf(kRecordFieldCount, 0);
        for (std::size_t column = 0; column < fields_.size(); ++column) {
            const std::string_view name = text(fields_[column]);
            const std::size_t field = fieldNamed(name);
            // An unknown column is recorded as well, to keep columns_ in step with the positions
            // of the fields in a row.
            columns_.push_back(field);
            if (field == kNoField) {
                // Unknown names are gathered so that one message can list them together, whereas a
                // field named twice fails at once.
                if (!unknown.empty()) unknown += ", ";
                unknown += "'" + callbookhost::terminalText(name) + "'";
                continue;
            }
            if (columnOf[field] != 0)
                return fail(rowLine_, "columns " + std::to_string(columnOf[field]) + " and " +
                                          std::to_string(column + 1) + " both name the " +
                                          kRecordFields[field].name + " field");
            columnOf[field] = column + 1;
        }
        if (!unknown.empty() && !options_.ignoreUnknown)
            return fail(rowLine_, "unknown columns: " + unknown + "; the columns name fields of " +
                                      "a record: " + fieldList() +
                                      " (--ignore-unknown leaves other columns out)");
        if (columnOf[kCallsign] == 0) return fail(rowLine_, "the header names no Callsign column");
        callsignColumn_ = columnOf[kCallsign] - 1;
        return true;
    }

    bool station() {
        if (fields_.size() > columns_.size())
            return fail(rowLine_, "this row has " + std::to_string(fields_.size()) +
                                      " fields, more than the header's " +
                                      std::to_string(columns_.size()) + " columns");
        // A row may be shorter than the header, its missing fields staying empty, as long as it
        // reaches the callsign: with Callsign in the second column, a row of one field is refused.
        if (fields_.size() <= callsignColumn_)
            return fail(rowLine_, "this row has no callsign: it ends before the Callsign column");
        FieldTexts texts{};
        for (std::size_t column = 0; column < fields_.size(); ++column) {
            const std::size_t field = columns_[column];
            // Columns left out are skipped before the byte check, so what they hold cannot fail
            // the row.
            if (field == kNoField) continue;
            const std::string_view value = text(fields_[column]);
            const std::size_t bad = forbiddenByte(value);
            if (bad != std::string_view::npos)
                return fail(lineWithin(fields_[column], bad),
                            std::string("the ") + kRecordFields[field].name +
                                " field holds the byte " +
                                byteName(static_cast<unsigned char>(value[bad])) +
                                ", which no field of a record can hold");
            texts[field] = value;
        }
        long replaced = 0;
        std::string error;
        if (!stations_.add(texts, rowLine_, replaced, error)) return fail(rowLine_, error);
        // A nonzero value is the line of the earlier row with this callsign. The warning shows the
        // normalized callsign, made in a buffer as long as the given text and then cut to the
        // length returned.
        if (replaced != 0) {
            std::string call(texts[kCallsign].size(), '\0');
            call.resize(normalizeCallsign(texts[kCallsign], &call[0]));
            report_.warnings.push_back(
                {rowLine_, callbookhost::shownCallsign(call) + " is given on line " +
                               std::to_string(replaced) + " too; this row replaces that one"});
        }
        return true;
    }

    // The line of the byte at `offset` into `field`'s text, counting its line breaks as
    // the reader does.
    long lineWithin(const Field& field, std::size_t offset) const {
        const std::string_view value = text(field);
        long line = field.line;
        // With the text a, CR, LF, b and offset 3, the CR adds a line and the LF after it does
        // not, so the result is one past the line the field starts on.
        for (std::size_t i = 0; i < offset; ++i)
            if (value[i] == '\r' || (value[i] == '\n' && (i == 0 || value[i - 1] != '\r'))) ++line;
        return line;
    }

    const CsvOptions& options_;
    StationTable& stations_;
    TableReport& report_;
    State state_ = State::FieldStart;
    std::string row_;  // the texts of the row's fields, one after another
    std::vector<Field> fields_;
    std::vector<std::size_t> columns_;  // the field each column names, or kNoField
    std::size_t callsignColumn_ = 0;
    bool headerSeen_ = false;
    long line_ = 1;
    long rowLine_ = 1;
    // Lets finish point at the opening quote, which may lie far above the line where the input
    // ends.
    long quoteLine_ = 1;
    bool afterCr_ = false;
};

}  // namespace

// A reader serves one table: its header, columns and line count are not reset, so each call makes
// a new one.
bool readCsvTable(const ByteSource& source, const CsvOptions& options, StationTable& stations,
                  TableReport& report) {
    return CsvReader(options, stations, report).read(source);
}

}  // namespace callbookbuild

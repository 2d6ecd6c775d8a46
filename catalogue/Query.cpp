#include "Query.h"

#include "DatabaseName.h"
#include "catalogue/client/DatabaseError.h"

#include <iberror.h>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace catalogue {

std::string Query::sqlText() const {
    std::string text;
    for (const std::string& line : sql_)
        text += line + "\r\n";
    return text;
}

void Query::open() {
    close();
    if (connection_ == nullptr)
        throw DatabaseError("Query has no connection", isc_bad_db_handle);
    result_ = connection_->run(sqlText(), commandTimeout_);
    active_ = true;
}

void Query::openPrepared(std::string_view parameter) {
    close();
    if (connection_ == nullptr)
        throw DatabaseError("Query has no connection", isc_bad_db_handle);
    result_ = connection_->runPrepared(sqlText(), parameter, commandTimeout_);
    active_ = true;
}

const FieldValue& Query::field(std::size_t row, std::string_view name) const {
    const auto& names = result_.fieldNames;
    const auto found = std::ranges::find_if(
        names, [&](const std::string& candidate) { return equalsIgnoringCase(candidate, name); });
    if (found == names.end())
        throw DatabaseError("Field '" + std::string(name) + "' not found", 0);
    return result_.rows.at(row).at(static_cast<std::size_t>(found - names.begin()));
}

double Query::asDouble(std::size_t row, std::string_view name) const {
    const FieldValue& value = field(row, name);
    if (const double* number = std::get_if<double>(&value))
        return *number;
    if (const std::string* text = std::get_if<std::string>(&value)) {
        double number = 0;
        const auto [end, error] =
            std::from_chars(text->data(), text->data() + text->size(), number);
        if (error != std::errc() || end != text->data() + text->size())
            throw DatabaseError("'" + *text + "' is not a valid floating point value", 0);
        return number;
    }
    return 0;
}

std::string Query::asString(std::size_t row, std::string_view name) const {
    const FieldValue& value = field(row, name);
    if (const std::string* text = std::get_if<std::string>(&value))
        return *text;
    if (const double* number = std::get_if<double>(&value)) {
        char buffer[64];
        const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, *number);
        return std::string(buffer, end);
    }
    return {};
}

} // namespace catalogue

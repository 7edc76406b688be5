/*
 * Parses a component's property block line by line into a float table and a string table, then
 * resolves the price against the model price table once the whole block is read. parse splits on
 * LF, drops a trailing CR and hands each line to add_line. add_line files quoted values as
 * upper-cased strings and everything else as strtod numbers. model_price does the same table
 * lookup for a bare string map.
 */
#include "quellario/speeder/componentproperties.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <stdexcept>

// A declared size larger than the rows written leaves the trailing rows zeroed; checking the last
// row catches that at compile time.
static_assert(model_price_table.back().model != nullptr, "every row of the price table is filled");

namespace {

const std::string component_price_key = "price";
const std::string component_model_key = "model";

std::optional<float> listed_price(const std::string& model)
{
    // The scan is linear, in table order, with an exact match, case included: "OX I" never matches
    // "OX II".
    for (const ModelPrice& entry : model_price_table) {
        if (model == entry.model)
            return entry.price;
    }
    return std::nullopt;
}

bool is_quoted(const std::string& value)
{
    return !value.empty() && value.front() == '"' && value.back() == '"';
}

std::string unquoted_upper(const std::string& value)
{
    // A lone '"' is both the first and the last character: the empty string.
    std::string text = value.size() >= 2 ? value.substr(1, value.size() - 2) : std::string();
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

float model_price(const StringProperties& strings)
{
    const auto model = strings.find(component_model_key);
    // 1.0 and 2.0 tell the two misses apart: no model key, or a model that is not listed.
    if (model == strings.end())
        return 1.0f;
    return listed_price(model->second).value_or(2.0f);
}

ComponentProperties ComponentProperties::parse(const std::string& text, const std::string& source)
{
    ComponentProperties block;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // next is taken before end steps back over a CR, so the CR is skipped rather than read
        // again: "a=1\r\nb" yields "a=1" and "b".
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos)
            end = text.size();
        else if (end > start && text[end - 1] == '\r')
            --end;
        block.add_line(text.substr(start, end - start), source);
        start = next;
    }

    // Resolved once the whole block is in, so the line order does not matter.
    const auto price = block._floats.find(component_price_key);
    const auto model = block._strings.find(component_model_key);
    if (price != block._floats.end() && model != block._strings.end()) {
        // This only overrides a price that was already read as a number; a block with a model but
        // no price gets none.
        if (std::optional<float> listed = listed_price(model->second))
            price->second = *listed;
    }
    return block;
}

void ComponentProperties::add_line(const std::string& line, const std::string& source)
{
    const std::size_t equals = line.find('=');
    const std::string key = equals == std::string::npos ? line : line.substr(0, equals);
    const std::string value = equals == std::string::npos ? line : line.substr(equals + 1);
    if (is_quoted(value)) {
        _strings.emplace(key, unquoted_upper(value));  // emplace keeps the first line of a key
        return;
    }
    // "abc" reads as 0.0 and is kept; "inf" or "nan" reach the check and are refused.
    const float number = float(std::strtod(value.c_str(), nullptr));
    if (!std::isfinite(number))
        throw std::runtime_error("ComponentProperties - " + source + ": the value of \"" + key +
                                 "\" is not a finite number");
    _floats.emplace(key, number);
}

float ComponentProperties::float_property(const std::string& key) const
{
    const auto found = _floats.find(key);
    return found == _floats.end() ? 0.0f : found->second;
}

std::string ComponentProperties::string_property(const std::string& key) const
{
    const auto found = _strings.find(key);
    return found == _strings.end() ? std::string("NOT FOUND") : found->second;
}

ComponentProperties ComponentProperties::without_strings() const
{
    ComponentProperties copy;
    copy._floats = _floats;
    return copy;
}

#pragma once
// A speeder component's numbers and names: the property block that a
// component file carries in the user text of its first model, one
// "key=value" line each. The float properties drive the handling and the
// shop; the string property "model" names the component for the player, the
// pilot records and the network; "price" is what the shop charges.
//
// Block syntax:
// - a line ends at CR LF or at a lone LF; the text after the last line end,
//   when there is any, is the last line; a lone CR stays in the line;
// - a line splits at its first '=' into key and value, nothing trimmed; a
//   line without '=' is its own key and value, an empty line the empty key;
// - a value whose first and last characters are '"' is a string: the text
//   between them, upper-cased (C locale); a lone '"' is the empty string;
// - any other value is read by strtod (leading blanks skipped, reading
//   stops at the first character that does not fit, no number gives 0.0)
//   and narrowed to a float;
// - keys are case-sensitive; the first line of a key wins in each table.
// There is no comment syntax.
//
// The data comes from files: a number that is infinite or not a number once
// narrowed (also one out of float range) is refused.

#include <array>
#include <map>
#include <string>

struct ModelPrice {
    const char* model;
    float price;  // currency units
};

// Prices of the known component models, searched in this order.
inline constexpr std::array<ModelPrice, 44> model_price_table{{
    {"VERTICAL SWEEPER",    66500.0f},
    {"TRIBURST",           110000.0f},
    {"SWEEPER",             70000.0f},
    {"OX III",             105000.0f},
    {"OX II",              115000.0f},
    {"OX I",               125000.0f},
    {"N203B",              115000.0f},
    {"N203",               120000.0f},
    {"FOCUS ENGINE",       130000.0f},
    {"BLOCKTECH II",        54000.0f},
    {"SO COOL",             70000.0f},
    {"NII TRIBURST",        22500.0f},
    {"N2 SUPERIOR PIPE",    60000.0f},
    {"N2V20",               70000.0f},
    {"MARK II",             25000.0f},
    {"DUALVENT 3",          70000.0f},
    {"AIRVENT FILTER",      90000.0f},
    {"C-N2",                93700.0f},
    {"AIRVENTOR",           65000.0f},
    {"AIRVENT 4",           87500.0f},
    {"AIRVENT 3",           55000.0f},
    {"AIRVENT",             30000.0f},
    {"TITAN DECK",          35000.0f},
    {"STEADYSTEEL",         28000.0f},
    {"ROMAN",               90000.0f},
    {"REFLEKTOR",           30000.0f},
    {"PI SERIES",           90000.0f},
    {"MARK III",            40000.0f},
    {"L-PROFILER",         105000.0f},
    {"S-PROFILER",          15000.0f},
    {"HOWER GRAV",          95000.0f},
    {"HOWER SNAP",         105000.0f},
    {"DUAL REFLEKTOR",      80000.0f},
    {"AIRVENTURE",          30000.0f},
    {"BACKPIPE",            70000.0f},
    {"BLADECHASS",          70000.0f},
    {"TWINPLATE COBRA",     15000.0f},
    {"LITEX",               25000.0f},
    {"MARK VIII",           30000.0f},
    {"SHORTNOSE TITANIUM",  12000.0f},
    {"WAVEBREAKER",         85000.0f},
    {"WAVEBREAKER III",     30000.0f},
    {"ZERO FRICTION",       10000.0f},
    {"ZLEEK",               60000.0f},
}};

using FloatProperties = std::map<std::string, float>;
using StringProperties = std::map<std::string, std::string>;

// The price of the first table entry whose name equals the "model" string
// property exactly; 1.0 when there is no "model" entry, 2.0 when no entry
// matches.
float model_price(const StringProperties& strings);

class ComponentProperties {
public:
    // Empty: every float reads 0.0 and every string "NOT FOUND".
    ComponentProperties() = default;

    // Reads a whole block. "price", when its value is a number, becomes the
    // table price of the block's "model" when that is listed, else it keeps
    // the number written; the order of the two lines does not matter.
    // std::runtime_error naming source (the file) and the key for a
    // non-finite number.
    static ComponentProperties parse(const std::string& text, const std::string& source);

    // 0.0 for a missing key.
    float float_property(const std::string& key) const;
    // "NOT FOUND" for a missing key.
    std::string string_property(const std::string& key) const;

    const FloatProperties& floats() const { return _floats; }
    const StringProperties& strings() const { return _strings; }

    // Keeps the floats only: a speeder's installed copy answers no names.
    ComponentProperties without_strings() const;

private:
    // One "key=value" line into its table.
    void add_line(const std::string& line, const std::string& source);

    FloatProperties _floats;
    StringProperties _strings;
};

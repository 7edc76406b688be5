// ConfigDatabase: the store. Path lookup, aliases, member lookup, evaluation,
// the conversions between integer, float and string, getters and setters.

#include "quellario/config/configdatabase.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

constexpr std::int64_t INT32_LOW = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t INT32_HIGH = std::numeric_limits<std::int32_t>::max();

// The nearest integer, halves upward; out of range saturates and NaN is 0.
std::int64_t round_half_up(float value)
{
    if (std::isnan(value))
        return 0;
    double rounded = std::floor(double(value) + 0.5);
    if (rounded <= double(INT32_LOW))
        return INT32_LOW;
    if (rounded >= double(INT32_HIGH))
        return INT32_HIGH;
    return static_cast<std::int64_t>(rounded);
}

// What a default-formatted output stream writes for the value as a double.
std::string stream_form(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(value));
    return text;
}

// Source text that reads back as the float. The language's exponent has no
// sign, so a value the stream form writes with an exponent is written in
// fixed notation with the same digits; NaN and infinities as quotients.
std::string float_source(float value)
{
    if (std::isnan(value))
        return "0/0";
    if (std::isinf(value))
        return value > 0 ? "1/0" : "-1/0";
    std::string text = stream_form(value);
    std::size_t exponent_at = text.find('e');
    if (exponent_at == std::string::npos)
        return text;
    double exact = std::strtod(text.c_str(), nullptr);  // the value the stream form denotes
    int exponent = std::atoi(text.c_str() + exponent_at + 1);
    char fixed[96];
    if (exponent >= 0) {
        // With its point, so that it is a float literal and not an integer
        // literal that stops at 2147483647.
        std::snprintf(fixed, sizeof fixed, "%.1f", exact);
        return fixed;
    }
    std::snprintf(fixed, sizeof fixed, "%.*f", 5 - exponent, exact);
    std::string result = fixed;
    result.erase(result.find_last_not_of('0') + 1);
    return result;
}

// The language has no escapes: a double quote would end the literal early
// and let the rest of the text be read as statements.
std::string literal_text(const std::string& text)
{
    std::string safe = text;
    for (char& c : safe)
        if (c == '"')
            c = '\'';
    return safe;
}

// An evaluated value holds no operands: it copies field by field.
ConfigValue copy_of(const ConfigValue& value)
{
    ConfigValue copy;
    copy.kind = value.kind;
    copy.integer = value.integer;
    copy.real = value.real;
    copy.text = value.text;
    return copy;
}

}  // namespace

// ---- conversions ----

void ConfigValue::to_integer()
{
    if (kind == FLOAT) {
        integer = round_half_up(real);
    } else if (kind == STRING) {
        integer = round_half_up(static_cast<float>(std::strtod(text.c_str(), nullptr)));
        text.clear();
    }
    kind = INTEGER;
}

void ConfigValue::to_float()
{
    if (kind == INTEGER)
        real = static_cast<float>(integer);
    else if (kind == STRING) {
        real = static_cast<float>(std::strtod(text.c_str(), nullptr));
        text.clear();
    }
    kind = FLOAT;
}

void ConfigValue::to_string()
{
    if (kind == INTEGER)
        text = std::to_string(as_int32());
    else if (kind == FLOAT)
        text = stream_form(real);
    kind = STRING;
}

std::int32_t ConfigValue::as_int32() const
{
    return static_cast<std::int32_t>(std::max(INT32_LOW, std::min(INT32_HIGH, integer)));
}

// ---- life ----

ConfigDatabase::ConfigDatabase() { reset(); }

ConfigDatabase::~ConfigDatabase() { clear(); }

void ConfigDatabase::clear()
{
    forget_values();
    _variables.clear();
    _typedefs.clear();
    _namespaces.clear();
    _references.clear();
}

void ConfigDatabase::reset()
{
    clear();
    _namespaces.emplace_back();
    _namespace = 0;
}

void ConfigDatabase::forget_values() const
{
    _kept.clear();
    _steps = 0;
}

// ---- lookup ----

// From the root only; unlike references in the text, a path does not search
// enclosing namespaces.
ConfigDatabase::Target ConfigDatabase::lookup_path(const std::string& path) const
{
    std::size_t space = 0;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = path.find('.', start);
        bool last = dot == std::string::npos;
        const Namespace& here = _namespaces[space];
        auto found = here.names.find(path.substr(start, last ? std::string::npos : dot - start));
        if (found == here.names.end())
            throw std::runtime_error("ConfigDatabase -- Object not defined -- <" + path + "><>");
        const Entry& entry = here.entries[static_cast<std::size_t>(found->second)];
        switch (entry.kind) {
        case ENTRY_NAMESPACE:
            if (last)
                fail("ConfigDatabase -- is a namespace");
            space = static_cast<std::size_t>(entry.index);
            start = dot + 1;
            break;
        case ENTRY_TYPEDEF:
            fail("ConfigDatabase -- variable does not exist");
        case ENTRY_VARIABLE:
            if (_variables[static_cast<std::size_t>(entry.index)].type < 0 && !last)
                fail("ConfigDatabase -- does not have members");
            return {ENTRY_VARIABLE, entry.index, last ? std::string() : path.substr(dot + 1)};
        }
    }
}

// A variable whose value is a reference is another name for the referenced one.
const ConfigDatabase::Variable& ConfigDatabase::follow_aliases(const Variable& variable) const
{
    const Variable* current = &variable;
    for (std::size_t hops = 0; current->value->kind == ConfigValue::REFERENCE; ++hops) {
        if (hops >= _variables.size())
            fail("ConfigDatabase -- Reference cycle");
        current = &_variables[static_cast<std::size_t>(current->value->reference)];
    }
    return *current;
}

// One member per component of the path, through the typedefs' member maps.
ConfigMember& ConfigDatabase::lookup_member(const Variable& variable, const std::string& member_path,
                                            std::int32_t* member_type) const
{
    ConfigValue* value = variable.value.get();
    std::int32_t type = variable.type;
    std::size_t start = 0;
    for (;;) {
        if (type < 0 || value->kind != ConfigValue::COMPOUND)
            fail("lhs not a compound object");
        std::size_t dot = member_path.find('.', start);
        bool last = dot == std::string::npos;
        const Typedef& record = _typedefs[static_cast<std::size_t>(type)];
        auto found = record.member_map.find(member_path.substr(start, last ? std::string::npos : dot - start));
        if (found == record.member_map.end())
            fail("no such member");
        auto position = static_cast<std::size_t>(found->second);
        if (position >= value->members.size())
            fail("lhs not a compound object");
        ConfigMember& member = value->members[position];
        if (last) {
            if (member_type)
                *member_type = record.members[position].type;
            return member;
        }
        type = record.members[position].type;
        value = member.value.get();
        start = dot + 1;
    }
}

// ---- evaluation ----

std::pair<const ConfigValue*, std::int32_t> ConfigDatabase::tree_of(std::int32_t variable,
                                                                    const std::string& member_path) const
{
    const Variable& named = _variables[static_cast<std::size_t>(variable)];
    if (member_path.empty())
        return {named.value.get(), variable};
    const Variable& owner = follow_aliases(named);
    return {lookup_member(owner, member_path).value.get(), static_cast<std::int32_t>(&owner - _variables.data())};
}

// Evaluated on first use and kept, so that a value used many times (a file
// that joins each variable to itself, line after line) costs its work once.
const ConfigValue& ConfigDatabase::value_of(const ConfigValue& root, std::int32_t variable, int depth,
                                            int& deepest) const
{
    auto kept = _kept.find(&root);
    if (kept == _kept.end()) {
        Walk walk{variable, depth};
        ConfigValue value = evaluate(root, depth, walk);
        kept = _kept.emplace(&root, Kept{std::move(value), walk.deepest - depth}).first;
    }
    // A kept value counts at its full height, so that whether a long chain
    // can be read does not depend on what was read before.
    deepest = std::max(deepest, depth + kept->second.height);
    if (deepest > MAX_EVALUATION_DEPTH)
        fail("ConfigDatabase -- Reference cycle");
    return kept->second.value;
}

ConfigValue ConfigDatabase::evaluate(const ConfigValue& node, int depth, Walk& walk) const
{
    if (depth > MAX_EVALUATION_DEPTH)
        fail("ConfigDatabase -- Reference cycle");
    walk.deepest = std::max(walk.deepest, depth);
    spend(1, walk.variable);
    ConfigValue result;
    switch (node.kind) {
    case ConfigValue::INTEGER:
        result.kind = ConfigValue::INTEGER;
        result.integer = std::min(node.integer, INT32_HIGH);
        return result;
    case ConfigValue::FLOAT:
        result.kind = ConfigValue::FLOAT;
        result.real = node.real;
        return result;
    case ConfigValue::STRING:
        spend(node.text.size(), walk.variable);
        return copy_of(node);
    case ConfigValue::REFERENCE:
        return evaluate_reference(node, depth, walk);
    case ConfigValue::CONCATENATION: {
        result = evaluate(*node.left, depth + 1, walk);
        ConfigValue right = evaluate(*node.right, depth + 1, walk);
        result.to_string();
        right.to_string();
        if (result.text.size() + right.text.size() > MAX_STRING_LENGTH)
            fail_in("ConfigDatabase -- String value too long", walk.variable);
        spend(right.text.size(), walk.variable);
        result.text += right.text;
        return result;
    }
    case ConfigValue::SUM:
    case ConfigValue::DIFFERENCE:
    case ConfigValue::PRODUCT:
    case ConfigValue::QUOTIENT:
        return evaluate_arithmetic(node, depth, walk);
    case ConfigValue::NEGATION:
        // An integer stays an integer, so that a negative integer written
        // back as "-n" reads as the same value (a float would round it).
        if (node.right->kind == ConfigValue::INTEGER) {
            result.kind = ConfigValue::INTEGER;
            result.integer = -node.right->integer;
            return result;
        }
        result = evaluate(*node.right, depth + 1, walk);
        if (result.kind == ConfigValue::INTEGER && result.integer != INT32_LOW) {
            result.integer = -result.integer;
            return result;
        }
        result.to_float();
        result.real = -result.real;
        return result;
    default:
        fail("ConfigDatabase -- Unexpected node type");
    }
}

ConfigValue ConfigDatabase::evaluate_reference(const ConfigValue& node, int depth, Walk& walk) const
{
    auto [root, owner] = tree_of(node.reference, node.text);
    const ConfigValue& value = value_of(*root, owner, depth + 1, walk.deepest);
    spend(value.text.size(), walk.variable);
    return copy_of(value);
}

ConfigValue ConfigDatabase::evaluate_arithmetic(const ConfigValue& node, int depth, Walk& walk) const
{
    ConfigValue result = evaluate(*node.left, depth + 1, walk);
    ConfigValue right = evaluate(*node.right, depth + 1, walk);
    result.to_float();
    right.to_float();
    float a = result.real, b = right.real;
    result.real = node.kind == ConfigValue::SUM          ? a + b
                  : node.kind == ConfigValue::DIFFERENCE ? a - b
                  : node.kind == ConfigValue::PRODUCT    ? a * b
                                                         : a / b;
    return result;
}

void ConfigDatabase::spend(std::uint64_t steps, std::int32_t variable) const
{
    _steps += steps;
    if (_steps > MAX_EVALUATION_STEPS)
        fail_in("ConfigDatabase -- Evaluation too long", variable);
}

void ConfigDatabase::fail_in(const char* message, std::int32_t variable) const
{
    throw std::runtime_error(std::string(message) + " in " + _source + " line " +
                             std::to_string(_variables[static_cast<std::size_t>(variable)].line));
}

// The getter's own copy is not counted as a step: the caller decides how
// often it reads, while the file's references are what can multiply work.
ConfigValue ConfigDatabase::read(const std::string& path) const
{
    Target target = lookup_path(path);
    auto [root, owner] = tree_of(target.index, target.member_path);
    int deepest = 0;
    return copy_of(value_of(*root, owner, 0, deepest));
}

void ConfigDatabase::get_integer(const std::string& path, std::int32_t& out) const
{
    ConfigValue value = read(path);
    value.to_integer();
    out = value.as_int32();
}

void ConfigDatabase::get_float(const std::string& path, float& out) const
{
    ConfigValue value = read(path);
    value.to_float();
    out = value.real;
}

void ConfigDatabase::get_string(const std::string& path, std::string& out) const
{
    ConfigValue value = read(path);
    value.to_string();
    out = std::move(value.text);
}

// ---- setters ----

ConfigValue& ConfigDatabase::node_to_set(const std::string& path, std::string*& text)
{
    Target target = lookup_path(path);
    Variable& variable = _variables[static_cast<std::size_t>(target.index)];
    // A record's place takes no literal: the written file would not load.
    const char* not_compound = "ConfigDatabase -- Right hand side must be a compound object";
    if (target.member_path.empty()) {
        if (variable.type >= 0)
            fail(not_compound);
        text = &variable.text;
        forget_values();
        return *variable.value;
    }
    std::int32_t member_type = TYPE_INTEGER;
    ConfigMember& member = lookup_member(follow_aliases(variable), target.member_path, &member_type);
    if (member_type >= 0)
        fail(not_compound);
    text = &member.text;
    forget_values();
    return *member.value;
}

void ConfigDatabase::set_integer(const std::string& path, std::int32_t value)
{
    std::string* text = nullptr;
    ConfigValue& node = node_to_set(path, text);
    node = ConfigValue();
    node.kind = ConfigValue::INTEGER;
    node.integer = value;
    *text = std::to_string(value);
}

void ConfigDatabase::set_float(const std::string& path, float value)
{
    std::string* text = nullptr;
    ConfigValue& node = node_to_set(path, text);
    node = ConfigValue();
    node.kind = ConfigValue::FLOAT;
    node.real = value;
    *text = float_source(value);
}

void ConfigDatabase::set_string(const std::string& path, const std::string& value)
{
    std::string* text = nullptr;
    ConfigValue& node = node_to_set(path, text);
    node = ConfigValue();
    node.kind = ConfigValue::STRING;
    node.text = literal_text(value);
    *text = '"' + node.text + '"';
}

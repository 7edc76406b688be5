// ConfigDatabase: the writer. Every declaration is written back in its
// namespace's order with the stored source text of its value, so that a file
// that is loaded, changed and saved keeps what the game does not set.
//
// Layout: CR LF line ends, one TAB per level, an empty line before a
// namespace or typedef that is not its namespace's first entry and before a
// variable that follows something other than a variable.

#include "quellario/config/configdatabase.h"

#include "platform/nxqutils.h"

#include <cstdio>

namespace {

bool is_keyword(const std::string& word)
{
    static const char* const keywords[] = {"typedef", "namespace", "link", "dynamic", "integer", "float", "string"};
    for (const char* keyword : keywords)
        if (word == keyword)
            return true;
    return false;
}

// A word the lexer reads back as the same name (or dotted path) unbracketed.
bool is_plain_name(const std::string& word)
{
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (word.empty() || !letter(word[0]) || is_keyword(word))
        return false;
    for (char c : word)
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '.')
            return false;
    return true;
}

void indent(std::string& out, int depth) { out.append(static_cast<std::size_t>(depth), '\t'); }

bool write_bytes(FILE* file, void* context)
{
    const auto* text = static_cast<const std::string*>(context);
    return std::fwrite(text->data(), 1, text->size(), file) == text->size();
}

}  // namespace

bool ConfigDatabase::save(const std::string& name) const
{
    std::string text = to_text();
    return nxq_replace_user_file(name.c_str(), write_bytes, &text);
}

std::string ConfigDatabase::to_text() const
{
    std::string out;
    write_entries(out, _namespaces[0], 0);
    return out;
}

void ConfigDatabase::write_entries(std::string& out, const Namespace& space, int depth) const
{
    bool first = true;
    bool after_variable = false;
    for (const Entry& entry : space.entries) {
        auto index = static_cast<std::size_t>(entry.index);
        if (!first && !(entry.kind == ENTRY_VARIABLE && after_variable))
            out += "\r\n";
        first = false;
        after_variable = entry.kind == ENTRY_VARIABLE;
        indent(out, depth);
        switch (entry.kind) {
        case ENTRY_NAMESPACE: {
            const Namespace& child = _namespaces[index];
            out += "namespace [" + child.name + "]={\r\n";
            write_entries(out, child, depth + 1);
            indent(out, depth);
            out += "}\r\n";
            break;
        }
        case ENTRY_TYPEDEF: {
            const Typedef& record = _typedefs[index];
            out += "typedef [" + record.name + "]={\r\n";
            for (const TypedefMember& member : record.members) {
                indent(out, depth + 1);
                out += type_word(member) + " [" + member.name + "];\r\n";
            }
            indent(out, depth);
            out += "}\r\n";
            break;
        }
        case ENTRY_VARIABLE: {
            const Variable& variable = _variables[index];
            out += type_word(variable) + ' ';
            write_value(out, variable.name, variable.text, *variable.value, depth);
            break;
        }
        }
    }
}

// A compound is written member by member in its stored order (the typedef's
// order once loaded); anything else as its stored source text.
void ConfigDatabase::write_value(std::string& out, const std::string& name, const std::string& text,
                                 const ConfigValue& value, int depth) const
{
    out += "[" + name + "]=";
    if (value.kind != ConfigValue::COMPOUND) {
        out += text + ";\r\n";
        return;
    }
    out += "{\r\n";
    for (const ConfigMember& member : value.members) {
        indent(out, depth + 1);
        write_value(out, member.name, member.text, *member.value, depth + 1);
    }
    indent(out, depth);
    out += "};\r\n";
}

// A typedef is named as the source named it, so that a dotted path still
// resolves and a name that needs brackets keeps them.
std::string ConfigDatabase::type_word(const TypeSlot& slot) const
{
    switch (slot.type) {
    case TYPE_INTEGER: return "integer";
    case TYPE_FLOAT: return "float";
    case TYPE_STRING: return "string";
    default: return is_plain_name(slot.type_text) ? slot.type_text : "[" + slot.type_text + "]";
    }
}

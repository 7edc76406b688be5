// ConfigDatabase: lexer, parser, name resolution and the check of compound
// values. The input is read one byte at a time from the load's archive; the
// capture string collects the source text of the value being parsed.

#include "quellario/config/configdatabase.h"

#include "vexlor/archive.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace {

[[noreturn]] void parser_fail(const char* message) { throw std::runtime_error(message); }
[[noreturn]] void syntax_error() { parser_fail("ConfigDatabase -- SyNTAx eRrOR"); }
[[noreturn]] void too_deep() { parser_fail("ConfigDatabase -- Nesting too deep"); }

bool is_space(int c) { return c == ' ' || (c >= 9 && c <= 13); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

void ConfigDatabase::load(vlx::Archive& archive)
{
    reset();
    _archive = &archive;
    _source = archive.name();
    _capture = nullptr;
    _char = ' ';  // stands before the first byte; never captured
    _line = 1;
    try {
        next_char();
        parse_statements(0);
        // Names are resolved only after the whole text is parsed, so a value may refer to a
        // variable or typedef declared further down the file.
        resolve_references();
        // The compound check needs the resolved types, so it runs last.
        check_compound_values();
    } catch (...) {
        // A half-built tree holds unresolved references: nothing may read it.
        _archive = nullptr;
        _capture = nullptr;
        reset();
        throw;
    }
    // The archive is only read during the load; the pointer is dropped so that no later call
    // reaches it.
    _archive = nullptr;
}

// ---- characters and tokens ----

void ConfigDatabase::next_char()
{
    // The character being left is appended before advancing, so a capture set while _char holds a
    // byte starts with that byte and ends with the last byte of the token just read.
    if (_capture && _char >= 0)
        _capture->push_back(static_cast<char>(_char));
    // The count rises when a line feed is left, not when it is read, so _line is the line of the
    // current character.
    if (_char == '\n')
        ++_line;
    // The end of the archive ends the text, so the last token need not be
    // followed by white space.
    if (_archive->remaining() == 0) {
        // Once at -1, further calls capture nothing and stay at -1, since nothing remains; the
        // lexer may ask for characters past the end.
        _char = -1;
        return;
    }
    unsigned char byte = 0;
    _archive->checked_read(&byte, 1);
    _char = byte;
}

void ConfigDatabase::next_token()
{
    // The token's line is taken after the white space is skipped, so it is the line of the token's
    // first character.
    while (_char >= 0 && is_space(_char))
        next_char();
    _token.text.clear();
    _token.line = _line;
    if (_char < 0) {
        _token.kind = TOKEN_END;
        return;
    }
    // Bracketed names may hold spaces and any byte but "]", and are never keywords, so "[integer]"
    // is a plain name.
    if (_char == '[') {
        read_delimited(']');
        _token.kind = TOKEN_NAME;
        return;
    }
    if (_char == '"') {
        read_delimited('"');
        _token.kind = TOKEN_STRING_LITERAL;
        return;
    }
    // A number starts only with a digit: ".5" is refused at the "." and a leading "-" is a token
    // of its own.
    if (is_digit(_char)) {
        read_number();
        return;
    }
    if (is_letter(_char) || _char == '_') {
        read_word();
        return;
    }
    static constexpr char singles[] = "=&-+*/(){};";
    // A zero byte, or any byte not in singles, is refused.
    const char* found = _char ? std::char_traits<char>::find(singles, sizeof singles - 1, char(_char)) : nullptr;
    if (!found)
        parser_fail("ConfigDatabase -- Unrecognized character");
    // singles follows the token enum from TOKEN_ASSIGN to TOKEN_SEMICOLON, so "(" at position 6
    // gives TOKEN_ASSIGN + 6, which is TOKEN_OPEN.
    _token.kind = static_cast<TokenKind>(TOKEN_ASSIGN + (found - singles));
    next_char();
}

// A bracketed name or a string literal: everything up to the closing character.
void ConfigDatabase::read_delimited(char close)
{
    // Skips the opening character; the token text holds only what lies between the delimiters.
    // There is no escape, so a string literal can never hold a double quote.
    next_char();
    while (_char != close) {
        if (_char < 0)
            throw std::range_error("ConfigDatabase -- Unexpected end of input in " + _archive->name());
        _token.text.push_back(static_cast<char>(_char));
        next_char();
    }
    next_char();
}

// Digits with at most one point, then an optional unsigned exponent. A sign
// after the "e" is not part of the number (1e-5 is 1e minus 5).
void ConfigDatabase::read_number()
{
    bool is_float = false;
    // A second point stops the number: "1.5.2" reads "1.5", and the "." left over is an
    // unrecognized character.
    while (is_digit(_char) || (_char == '.' && !is_float)) {
        is_float |= _char == '.';
        _token.text.push_back(static_cast<char>(_char));
        next_char();
    }
    // Example: "1e-5" reads as "1e"; strtod, finding no exponent digits, returns 1, and "-" and 5
    // follow as tokens, evaluating to -4. "2e3" reads as 2000.
    if (_char == 'e' || _char == 'E') {
        is_float = true;
        do {
            _token.text.push_back(static_cast<char>(_char));
            next_char();
        } while (is_digit(_char));
    }
    if (is_float) {
        _token.kind = TOKEN_FLOAT_LITERAL;
        _token.real = static_cast<float>(std::strtod(_token.text.c_str(), nullptr));
        return;
    }
    // Larger values read as the largest int32; 2147483648 is kept so that
    // its negation is the smallest one.
    _token.kind = TOKEN_INTEGER_LITERAL;
    // strtoll saturates on overflow and the min caps the value, so "99999999999" and every larger
    // literal are stored as 2147483648.
    long long value = std::strtoll(_token.text.c_str(), nullptr, 10);
    _token.integer = std::min<long long>(value, 2147483648LL);
}

void ConfigDatabase::read_word()
{
    // Unbracketed words may hold dots, so "Game.Speed" is one name token used as a path; declare
    // refuses such a word as a declared name.
    while (is_letter(_char) || is_digit(_char) || _char == '_' || _char == '.') {
        _token.text.push_back(static_cast<char>(_char));
        next_char();
    }
    static const std::pair<const char*, TokenKind> keywords[] = {
        {"typedef", TOKEN_TYPEDEF}, {"namespace", TOKEN_NAMESPACE}, {"link", TOKEN_LINK},
        {"dynamic", TOKEN_DYNAMIC}, {"integer", TOKEN_INTEGER},     {"float", TOKEN_FLOAT},
        {"string", TOKEN_STRING},
    };
    _token.kind = TOKEN_NAME;
    // Only an exact whole word is a keyword: "integers" or "float.x" stay names.
    for (const auto& keyword : keywords)
        if (_token.text == keyword.first)
            _token.kind = keyword.second;
}

void ConfigDatabase::match(TokenKind kind)
{
    // match checks the token already in hand and then advances; expect advances first and checks
    // the new token.
    if (_token.kind != kind)
        syntax_error();
    next_token();
}

void ConfigDatabase::expect(TokenKind kind)
{
    next_token();
    if (_token.kind != kind)
        syntax_error();
}

// ---- statements ----

void ConfigDatabase::parse_statements(int depth)
{
    // Reads its own first token, which is why parse_namespace calls it right after expect has
    // checked the "{".
    next_token();
    for (;;) {
        switch (_token.kind) {
        case TOKEN_TYPEDEF:
            parse_typedef();
            break;
        case TOKEN_NAMESPACE:
            parse_namespace(depth);
            break;
        case TOKEN_INTEGER:
        case TOKEN_FLOAT:
        case TOKEN_STRING:
        case TOKEN_NAME:
            parse_variable();
            break;
        case TOKEN_DYNAMIC:
        case TOKEN_LINK:  // reserved words with no statement of their own
            syntax_error();
        // Any other token ends the list and is left for the caller; inside a namespace it must be
        // the "}".
        default:
            return;
        }
    }
}

void ConfigDatabase::parse_typedef()
{
    // A typedef is an entry of the current namespace, so its name cannot also be a variable or
    // namespace there.
    expect(TOKEN_NAME);
    declare(_token.text, ENTRY_TYPEDEF);
    std::size_t index = _typedefs.size() - 1;
    _typedefs[index].name = _token.text;
    expect(TOKEN_ASSIGN);
    expect(TOKEN_BEGIN);
    next_token();
    // One "type name;" per member; an empty "{}" gives a typedef with no members. Unlike a
    // variable, a typedef takes no ";" after its "}".
    while (_token.kind != TOKEN_FINISH) {
        TypedefMember member;
        parse_type(member);
        expect(TOKEN_NAME);
        member.name = _token.text;
        Typedef& record = _typedefs[index];
        auto position = static_cast<std::int32_t>(record.members.size());
        // Member names must be unique within a typedef; the position recorded here gives the order
        // that order_compound later imposes on values.
        if (!record.member_map.emplace(member.name, position).second)
            parser_fail("ConfigDatabase -- Member already declared");
        record.members.push_back(std::move(member));
        expect(TOKEN_SEMICOLON);
        next_token();
    }
    next_token();
}

void ConfigDatabase::parse_namespace(int depth)
{
    // The top level is depth 0, so at most MAX_NESTING namespaces nest; one more fails before
    // anything is declared.
    if (depth >= MAX_NESTING)
        too_deep();
    expect(TOKEN_NAME);
    // Declared while the parent is still current, so the name enters the enclosing namespace; only
    // then does the new one become current.
    declare(_token.text, ENTRY_NAMESPACE);
    std::int32_t parent = _namespace;
    _namespace = static_cast<std::int32_t>(_namespaces.size() - 1);
    _namespaces.back().parent = parent;
    _namespaces.back().name = _token.text;
    expect(TOKEN_ASSIGN);
    expect(TOKEN_BEGIN);
    parse_statements(depth + 1);
    match(TOKEN_FINISH);
    _namespace = parent;
}

void ConfigDatabase::parse_variable()
{
    TypeSlot type;
    // The type's text is registered as a reference in the current namespace before the variable's
    // own name is declared.
    parse_type(type);
    expect(TOKEN_NAME);
    declare(_token.text, ENTRY_VARIABLE);
    Variable& variable = _variables.back();
    static_cast<TypeSlot&>(variable) = type;
    variable.name = _token.text;
    variable.line = _token.line;
    variable.value = std::make_unique<ConfigValue>();
    ConfigValue& value = *variable.value;  // stays put while the table grows
    std::size_t index = _variables.size() - 1;
    expect(TOKEN_ASSIGN);

    std::string text;
    // Capture starts after "=" was consumed: for "[Level]=5;" the text is "5;", and "5" once the
    // ";" is dropped. White space inside is kept.
    _capture = &text;
    next_token();
    parse_expression(value, 0);
    if (!text.empty())
        text.pop_back();  // the ";" that ended the value
    _capture = nullptr;
    _variables[index].text = std::move(text);
    match(TOKEN_SEMICOLON);
}

// The current token names a type; a name is a typedef to resolve later.
void ConfigDatabase::parse_type(TypeSlot& slot)
{
    switch (_token.kind) {
    case TOKEN_INTEGER:
        slot.type = TYPE_INTEGER;
        break;
    case TOKEN_FLOAT:
        slot.type = TYPE_FLOAT;
        break;
    case TOKEN_STRING:
        slot.type = TYPE_STRING;
        break;
    case TOKEN_NAME:
        // Type 0 is a placeholder until resolve_type stores the typedef's index; a non-negative
        // type_reference is what lets resolve accept member paths before types are resolved.
        slot.type = 0;
        slot.type_text = _token.text;
        slot.type_reference = add_reference(_token.text);
        break;
    default:
        syntax_error();
    }
}

void ConfigDatabase::declare(const std::string& name, EntryKind kind)
{
    // A dot separates path components, so a declared name may not hold one, bracketed or not.
    if (name.find('.') != std::string::npos)
        parser_fail("ConfigDatabase -- Illegal object name (may not contain a '.')");
    Namespace& space = _namespaces[static_cast<std::size_t>(_namespace)];
    // The index is taken before the append below, so it is the new element's index.
    std::size_t index = 0;
    switch (kind) {
    case ENTRY_NAMESPACE: index = _namespaces.size(); break;
    case ENTRY_TYPEDEF: index = _typedefs.size(); break;
    case ENTRY_VARIABLE: index = _variables.size(); break;
    }
    // One names map serves all kinds, so a namespace, typedef and variable of the same name in one
    // namespace collide.
    auto position = static_cast<std::int32_t>(space.entries.size());
    if (!space.names.emplace(name, position).second)
        parser_fail("ConfigDatabase -- Redefinition of object");
    space.entries.push_back({kind, static_cast<std::int32_t>(index)});
    switch (kind) {  // last: a new namespace may move the table
    case ENTRY_NAMESPACE: _namespaces.emplace_back(); break;
    case ENTRY_TYPEDEF: _typedefs.emplace_back(); break;
    case ENTRY_VARIABLE: _variables.emplace_back(); break;
    }
}

std::int32_t ConfigDatabase::add_reference(const std::string& text)
{
    // References are shared by text within one namespace: two uses of "[fire]" there get one
    // Reference, while the same text elsewhere gets its own, since it may lead to another object.
    auto& references = _namespaces[static_cast<std::size_t>(_namespace)].references;
    auto found = references.find(text);
    if (found != references.end())
        return found->second;
    auto index = static_cast<std::int32_t>(_references.size());
    _references.emplace_back();
    _references.back().text = text;
    references.emplace(text, index);
    return index;
}

// ---- expressions ----
// Each parse fills node in place and answers the height of the tree it built,
// which is bounded so that evaluating and releasing it cannot exhaust the stack.

namespace {

// A compound has no number or string form and, inside an expression, no
// source text of its own to be written back: it stands only as a whole value.
void refuse_compound_operand(const ConfigValue& operand)
{
    if (operand.kind == ConfigValue::COMPOUND)
        parser_fail("ConfigDatabase -- Unexpected token");
}

// Makes node the operator kind with its old content as the left operand.
ConfigValue& make_binary(ConfigValue& node, ConfigValue::Kind kind)
{
    // The node keeps its address, which callers hold; its old content becomes the left child, so
    // chains associate left: "1-2-3" is DIFFERENCE(DIFFERENCE(1,2),3).
    refuse_compound_operand(node);
    auto left = std::make_unique<ConfigValue>(std::move(node));
    node = ConfigValue();
    node.kind = kind;
    node.left = std::move(left);
    node.right = std::make_unique<ConfigValue>();
    return *node.right;
}

int taller(int left, int right)
{
    // Example: a leaf has height 1 and "1+2" height 2; n chained binary operators give height n+1,
    // so 200 of them reach 201 and fail.
    int height = std::max(left, right) + 1;
    if (height > ConfigDatabase::MAX_NESTING)
        too_deep();
    return height;
}

}  // namespace

int ConfigDatabase::parse_expression(ConfigValue& node, int depth)
{
    // "&" binds loosest, then "+" and "-", then "*" and "/": "a & 1 + 2 * 3" is a & (1 + (2 * 3)).
    int height = parse_sum(node, depth);
    while (_token.kind == TOKEN_CONCATENATE) {
        next_token();
        ConfigValue& right = make_binary(node, ConfigValue::CONCATENATION);
        height = taller(height, parse_sum(right, depth));
        // The right operand can be checked only once parsed; a compound on the left is refused
        // inside make_binary.
        refuse_compound_operand(right);
    }
    return height;
}

int ConfigDatabase::parse_sum(ConfigValue& node, int depth)
{
    int height = parse_term(node, depth);
    while (_token.kind == TOKEN_PLUS || _token.kind == TOKEN_MINUS) {
        auto kind = _token.kind == TOKEN_PLUS ? ConfigValue::SUM : ConfigValue::DIFFERENCE;
        next_token();
        ConfigValue& right = make_binary(node, kind);
        height = taller(height, parse_term(right, depth));
        refuse_compound_operand(right);
    }
    return height;
}

int ConfigDatabase::parse_term(ConfigValue& node, int depth)
{
    int height = parse_primary(node, depth);
    while (_token.kind == TOKEN_TIMES || _token.kind == TOKEN_DIVIDE) {
        auto kind = _token.kind == TOKEN_TIMES ? ConfigValue::PRODUCT : ConfigValue::QUOTIENT;
        next_token();
        ConfigValue& right = make_binary(node, kind);
        height = taller(height, parse_primary(right, depth));
        refuse_compound_operand(right);
    }
    return height;
}

int ConfigDatabase::parse_primary(ConfigValue& node, int depth)
{
    // depth grows for parentheses, signs and compounds only; binary chains are bounded by the
    // height instead.
    if (depth >= MAX_NESTING)
        too_deep();
    switch (_token.kind) {
    case TOKEN_NAME:
        node.kind = ConfigValue::REFERENCE;
        // The text may be a dotted path; it stays an unresolved reference index until the whole
        // file is read.
        node.reference = add_reference(_token.text);
        next_token();
        return 1;
    case TOKEN_MINUS: {
        next_token();
        node.kind = ConfigValue::NEGATION;
        node.right = std::make_unique<ConfigValue>();
        // A negation stands one level above its operand: "--5" has height 3.
        int height = taller(0, parse_primary(*node.right, depth + 1));
        refuse_compound_operand(*node.right);
        return height;
    }
    case TOKEN_OPEN: {
        match(TOKEN_OPEN);
        // Parentheses add no node: the inner expression fills node directly and its height passes
        // through unchanged.
        int height = parse_expression(node, depth + 1);
        match(TOKEN_CLOSE);
        return height;
    }
    case TOKEN_BEGIN:
        return parse_compound(node, depth + 1);
    case TOKEN_INTEGER_LITERAL:
        node.kind = ConfigValue::INTEGER;
        node.integer = _token.integer;
        next_token();
        return 1;
    case TOKEN_FLOAT_LITERAL:
        node.kind = ConfigValue::FLOAT;
        node.real = _token.real;
        next_token();
        return 1;
    case TOKEN_STRING_LITERAL:
        node.kind = ConfigValue::STRING;
        node.text = _token.text;
        next_token();
        return 1;
    default:
        parser_fail("ConfigDatabase -- Unexpected token");
    }
}

// "{", then "name = expression ;" per member, then "}". Each member captures
// its own text; the text captured around the compound is emptied, so a
// variable whose value is a compound keeps only what follows the "}".
int ConfigDatabase::parse_compound(ConfigValue& node, int depth)
{
    node.kind = ConfigValue::COMPOUND;
    std::string* outer = _capture;
    std::map<std::string, std::size_t> assigned;
    int height = 1;
    // The first member's name and "=" are still read into the enclosing capture, which is cleared
    // after the "}".
    next_token();
    while (_token.kind != TOKEN_FINISH) {
        if (_token.kind != TOKEN_NAME)
            syntax_error();
        // Duplicate names are refused here; the stored positions serve only this check.
        if (!assigned.emplace(_token.text, node.members.size()).second)
            parser_fail("Member value already assigned");
        std::string name = _token.text;
        expect(TOKEN_ASSIGN);
        auto value = std::make_unique<ConfigValue>();
        ConfigValue& member_value = *value;
        node.members.push_back({std::move(name), std::string(), std::move(value)});
        std::size_t index = node.members.size() - 1;

        std::string text;
        _capture = &text;
        next_token();
        height = taller(height, parse_expression(member_value, depth));
        if (!text.empty())
            text.pop_back();
        // Capture stays off while the ";" and the next name or "}" are read, so they land in no
        // text.
        _capture = nullptr;
        node.members[index].text = std::move(text);
        match(TOKEN_SEMICOLON);
    }
    _capture = outer;
    // Example: for "key [fire]={ [type]=2; };" the variable's captured "{ [type]=" is cleared
    // here, then only the ";" after "}" is captured and dropped, so the variable's text is empty.
    if (outer)
        outer->clear();
    next_token();
    // A compound is one level above its tallest member, or height 1 when empty.
    return height;
}

// ---- names ----

void ConfigDatabase::resolve_references()
{
    // Passes in order: each namespace's reference texts are resolved relative to it; then types
    // and value trees are fixed, both reading the Reference records filled by the first pass.
    for (std::size_t space = 0; space < _namespaces.size(); ++space) {
        for (const auto& [text, index] : _namespaces[space].references) {
            Target target = resolve(static_cast<std::int32_t>(space), text);
            Reference& reference = _references[static_cast<std::size_t>(index)];
            reference.kind = target.kind;
            reference.index = target.index;
            reference.member_path = std::move(target.member_path);
        }
    }
    for (Typedef& record : _typedefs)
        for (TypedefMember& member : record.members)
            resolve_type(member);
    for (Variable& variable : _variables) {
        resolve_type(variable);
        resolve_value(*variable.value);
    }
}

// A text's first component is looked for in the namespace and then in each
// enclosing one; a namespace found there continues the path.
ConfigDatabase::Target ConfigDatabase::resolve(std::int32_t namespace_index, const std::string& text) const
{
    // Example: "[Sound Options.Level]" climbs to the root, finds the namespace "Sound Options",
    // then finds "Level" from there and yields that variable with an empty member path.
    std::int32_t space = namespace_index;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = text.find('.', start);
        bool last = dot == std::string::npos;
        std::string component = text.substr(start, last ? std::string::npos : dot - start);
        std::int32_t searched = space;
        const Entry* entry = nullptr;
        for (;;) {
            const Namespace& here = _namespaces[static_cast<std::size_t>(searched)];
            auto found = here.names.find(component);
            if (found != here.names.end()) {
                entry = &here.entries[static_cast<std::size_t>(found->second)];
                break;
            }
            // The root, index 0, ends the climb: a component found nowhere up to it fails with the
            // whole text.
            if (searched == 0)
                throw std::runtime_error("ConfigDatabase -- Object not defined -- <" + text + ">");
            searched = here.parent;
        }
        switch (entry->kind) {
        case ENTRY_NAMESPACE:
            if (last)
                parser_fail("ConfigDatabase -- is a namespace");
            // The next component is searched from this namespace, climbing from it like the first.
            space = entry->index;
            start = dot + 1;
            break;
        case ENTRY_TYPEDEF:
            return {ENTRY_TYPEDEF, entry->index, std::string()};
        case ENTRY_VARIABLE: {
            const Variable& variable = _variables[static_cast<std::size_t>(entry->index)];
            // Types are not resolved yet, so type_reference tells whether the variable has a
            // record type; for a basic-typed [Level], "Level.x" fails.
            if (variable.type_reference < 0 && !last)
                parser_fail("ConfigDatabase -- does not have members");
            // Everything after the variable is its member path: "fire.a.b" gives "a.b".
            return {ENTRY_VARIABLE, entry->index, last ? std::string() : text.substr(dot + 1)};
        }
        }
    }
}

void ConfigDatabase::resolve_type(TypeSlot& slot)
{
    if (slot.type_reference < 0)
        return;
    const Reference& reference = _references[static_cast<std::size_t>(slot.type_reference)];
    // A type name that leads to a variable is refused.
    if (reference.kind != ENTRY_TYPEDEF)
        throw std::runtime_error("ConfigDatabase -- Not a type -- <" + reference.text + ">");
    slot.type = reference.index;
}

void ConfigDatabase::resolve_value(ConfigValue& node)
{
    if (node.kind == ConfigValue::REFERENCE) {
        const Reference& reference = _references[static_cast<std::size_t>(node.reference)];
        if (reference.kind != ENTRY_VARIABLE)
            throw std::runtime_error("ConfigDatabase -- Not a variable -- <" + reference.text + ">");
        // From here on reference holds the variable index and text the member path, the form read
        // by the evaluation.
        node.reference = reference.index;
        node.text = reference.member_path;
    }
    if (node.left)
        resolve_value(*node.left);
    if (node.right)
        resolve_value(*node.right);
    for (ConfigMember& member : node.members)
        resolve_value(*member.value);
}

// ---- compound values ----

void ConfigDatabase::check_compound_values()
{
    for (Variable& variable : _variables) {
        // Only variables of a typedef type are checked here.
        if (variable.type < 0)
            continue;
        ConfigValue& value = *variable.value;
        if (value.kind == ConfigValue::COMPOUND)
            order_compound(value, variable.type);
        // A reference makes the variable another name for a compound variable;
        // an alias of a member, or of a plain value, would have no members.
        else if (value.kind != ConfigValue::REFERENCE || !value.text.empty() ||
                 _variables[static_cast<std::size_t>(value.reference)].type < 0)
            parser_fail("ConfigDatabase -- Right hand side must be a compound object");
    }
}

// Puts the members into the typedef's order, drops values for names it does
// not have, and does the same for members whose type is itself a typedef.
void ConfigDatabase::order_compound(ConfigValue& value, std::int32_t type)
{
    const Typedef& record = _typedefs[static_cast<std::size_t>(type)];
    std::map<std::string, std::size_t> written;
    // Names are unique after parse_compound, so every written member gets an entry.
    for (std::size_t i = 0; i < value.members.size(); ++i)
        written.emplace(value.members[i].name, i);
    std::vector<ConfigMember> ordered;
    ordered.reserve(record.members.size());
    // Walking the typedef's members sets the order and drops any extra: key's "{[type]=2; [Device
    // Name]="K"; [x]=1;}" becomes Device Name, type, and x is gone.
    for (const TypedefMember& member : record.members) {
        auto found = written.find(member.name);
        if (found == written.end())
            parser_fail("ConfigDatabase -- All members were not assigned to");
        ordered.push_back(std::move(value.members[found->second]));
        // A typedef-typed member takes no reference, only a compound written in place; the
        // recursion follows that value's finite nesting, so it ends even for a typedef naming
        // itself.
        if (member.type >= 0) {
            ConfigValue& nested = *ordered.back().value;
            if (nested.kind != ConfigValue::COMPOUND)
                parser_fail("ConfigDatabase -- Right hand side must be a compound object");
            order_compound(nested, member.type);
        }
    }
    value.members = std::move(ordered);
}

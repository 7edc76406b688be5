#include "vexlor/rendermethods.h"

#include "vexlor/archive.h"

#include <array>
#include <stdexcept>

namespace vlx {

namespace {

// One row of the name tables that the constructor loads; two rows may share an id.
struct NamedId {
    const char* name;
    std::int32_t id;
};

// No pixel shader has the id 9.
constexpr std::array<NamedId, 11> pixel_shader_names{{
    {"White",                          0},
    {"Gouraud",                        1},
    {"GouraudDiffuse",                 2},
    {"SelfIllumination",               3},
    {"GouraudDiffuseSelfIllumination", 4},
    {"Reflection",                     5},
    {"GouraudDiffuseReflection",       6},
    {"GouraudTextureBlend",            7},
    {"PerPixelDiffuse1",               8},
    {"PerPixelCubicReflection",        10},
    {"SelfIlluminationEMBMDistorted",  11},
}};

// "custom_instruction_end" is another name of "d3dff_transform".
constexpr std::array<NamedId, 28> instruction_names{{
    {"fetch_position",                                               0},
    {"fetch_normal",                                                 1},
    {"fetch_color0",                                                 2},
    {"fetch_texcoord0",                                              3},
    {"fetch_s",                                                      4},
    {"fetch_t",                                                      5},
    {"output_position",                                              6},
    {"output_color0",                                                7},
    {"output_texcoord0",                                             8},
    {"output_texcoord1",                                             9},
    {"output_texcoord2",                                             10},
    {"output_texcoord3",                                             11},
    {"texcoord0_to_texcoord1",                                       12},
    {"position_clipspace_to_texcoord1",                              13},
    {"lightdir_texspace_normalized_to_texcoord2",                    14},
    {"xform_position_objspace_clipspace_4x4",                        15},
    {"xform_lightdir_objspace_texspace",                             16},
    {"xform_texspacematrix_objspace_worldspace",                     17},
    {"make_lightdir_objspace",                                       18},
    {"normalize_lightdir_texspace",                                  19},
    {"make_eyevector_worldspace",                                    20},
    {"scale_texcoord2_signed_to_unsigned",                           21},
    {"pack_texspacematrix_and_eyevector_worldspace_to_texcoord123",  22},
    {"custom_instruction_end",                                       23},
    {"d3dff_transform",                                              23},
    {"d3dff_light",                                                  24},
    {"d3dff_emissive_vertex",                                        25},
    {"d3dff_cubic_reflection_worldspace",                            26},
}};

// The C locale's isspace, independent of the process locale.
bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

void delete_chain(RenderMethod* method)
{
    // The next pointer is read before the node is deleted; a null head deletes nothing.
    while (method) {
        RenderMethod* next = method->next;
        delete method;
        method = next;
    }
}

}  // namespace

RenderMethodTable::RenderMethodTable()
{
    // emplace would keep the first row of a repeated name, but both tables have distinct names, so
    // every row is entered.
    for (const NamedId& row : pixel_shader_names)
        _pixel_shaders.emplace(row.name, row.id);
    for (const NamedId& row : instruction_names)
        _instructions.emplace(row.name, row.id);
}

RenderMethodTable::~RenderMethodTable()
{
    for (auto& entry : _methods)
        delete_chain(entry.second);
}

RenderMethod* RenderMethodTable::chain(const std::string& name)
{
    // operator[] inserts a null head for an unknown name, which is why this method is not const.
    return _methods[name];
}

std::int32_t RenderMethodTable::pixel_shader_id(const std::string& name) const
{
    auto found = _pixel_shaders.find(name);
    if (found == _pixel_shaders.end())
        fail("): Undefined shader ID '" + name + "'.");
    return found->second;
}

std::int32_t RenderMethodTable::instruction_id(const std::string& name) const
{
    auto found = _instructions.find(name);
    if (found == _instructions.end())
        fail("): Unrecognized instruction '" + name + "'.");
    return found->second;
}

void RenderMethodTable::fail(const std::string& text) const
{
    throw std::runtime_error(_file_name + "(" + std::to_string(_line) + text);
}

void RenderMethodTable::unexpected_token() const
{
    fail("): Unexpected token '" + _token_text + "'.");
}

bool RenderMethodTable::more_input() const
{
    // Worked case with no bytes left: if _current is a final 'x', this is true and read_character
    // then supplies '\n', after which it is false. If the final byte was already '\n', it is false
    // at once.
    return _archive->remaining() > 0 || (!_at_end && _current != '\n');
}

// Every token reads one character beyond itself. A file whose last byte is
// not a line feed gets one supplied after it, so that the last token ends
// cleanly instead of reading past the end of the archive.
void RenderMethodTable::read_character()
{
    if (_archive->remaining() > 0 || _at_end) {
        // Past the supplied line feed this is the archive's end-of-data error.
        _archive->checked_read(&_current, 1);
        return;
    }
    _current = '\n';
    _at_end = true;
}

void RenderMethodTable::next_token()
{
    for (;;) {
        // White space is consumed only while more input exists, so the last character stays in
        // _current and later calls return kEndOfFile again.
        if (is_space(_current)) {
            if (_current == '\n')
                ++_line;
            if (!more_input()) {
                _token = Token::kEndOfFile;   // keeps the previous token's text
                return;
            }
            read_character();
        } else if (_current == ';') {
            // The line feed that ends a comment is then counted as white space.
            while (_current != '\n' && more_input())
                read_character();
        } else {
            break;
        }
    }

    // The first character is kept for every token kind, so unexpected_token can quote single
    // symbols too.
    _token_text.assign(1, _current);
    if (_current == '{' || _current == '}' || _current == ',') {
        _token = _current == '{' ? Token::kOpenBrace : _current == '}' ? Token::kCloseBrace : Token::kComma;
        read_character();
        return;
    }
    // A run of digits is also an identifier and stops at the first non-digit: "42a" lexes as "42"
    // and then "a".
    if (is_digit(_current)) {
        _token = Token::kIdentifier;
        for (read_character(); is_digit(_current); read_character())
            _token_text += _current;
        return;
    }
    if (is_letter(_current) || _current == '_') {
        _token = Token::kIdentifier;
        for (read_character(); is_letter(_current) || is_digit(_current) || _current == '_'; read_character())
            _token_text += _current;
        return;
    }
    // Any other character becomes a one-character kNone token, which every parser check rejects as
    // unexpected.
    _token = Token::kNone;
    read_character();
}

void RenderMethodTable::parse(Archive& archive)
{
    // Clears _archive on every exit, normal or thrown, so the table keeps no pointer to the
    // caller's archive.
    struct Detach {
        Archive*& archive;
        ~Detach() { archive = nullptr; }
    } detach{_archive};

    _archive = &archive;
    _file_name = archive.name();
    _line = 1;
    _at_end = false;
    _token = Token::kNone;
    _token_text.clear();
    // An empty archive fails here with its end-of-data error.
    archive.checked_read(&_current, 1);
    next_token();
    while (_token != Token::kEndOfFile)
        parse_block();
}

// A block that fails part-way leaves its chain empty: only complete chains
// stay in the table, and no half-parsed method can reach a device.
void RenderMethodTable::parse_block()
{
    if (_token != Token::kIdentifier)
        unexpected_token();
    RenderMethod*& head = _methods[_token_text];   // map references stay valid
    // A name that already holds a chain, from this parse or an earlier one, is an error; an entry
    // left null, for example by chain(), may still be filled.
    if (head)
        fail("): Identifier '" + _token_text + "' already defined.");

    try {
        next_token();
        if (_token != Token::kOpenBrace)
            unexpected_token();
        RenderMethod* last = nullptr;
        for (;;) {
            next_token();
            // Only the word itself is skipped: "Foo Method {" parses, while "Foo {" fails at the
            // brace.
            if (_token == Token::kIdentifier && _token_text != "Method")
                continue;   // stray words inside a block are skipped
            if (_token == Token::kCloseBrace)
                break;
            if (_token != Token::kIdentifier)
                unexpected_token();
            RenderMethod* method = new RenderMethod;
            (last ? last->next : head) = method;
            last = method;
            next_token();
            if (_token != Token::kOpenBrace)
                unexpected_token();
            parse_method(method);
        }
    } catch (...) {
        // The entry stays in the map with a null head, so a later parse may define the name again.
        delete_chain(head);
        head = nullptr;
        throw;
    }
    // Steps past the closing brace, so the caller sees the next block's name or kEndOfFile.
    next_token();
}

void RenderMethodTable::parse_method(RenderMethod* method)
{
    for (;;) {
        next_token();
        if (_token != Token::kIdentifier)
            break;
        if (_token_text == "shader") {
            next_token();
            if (_token != Token::kIdentifier)
                unexpected_token();
            method->pixel_shader = pixel_shader_id(_token_text);
        } else {
            // Every other identifier must be an instruction name; repeated names are appended
            // again.
            method->instructions.push_back(instruction_id(_token_text));
        }
    }
    if (_token != Token::kCloseBrace)
        unexpected_token();
    // A method needs a "shader" item and at least one instruction; a second "shader" item replaces
    // the first id.
    if (method->pixel_shader == -1 || method->instructions.empty())
        fail("): Method must be assigned both a vertex processor and a pixel shader.");
}

}  // namespace vlx

#pragma once
// Render methods and the table of named method chains read from the
// render-methods file ("render_methods.txt"). A method is a pixel shader
// chosen by id and a vertex-processing program written as a list of
// vertex-instruction ids; a chain lists methods in order of preference, and
// a device draws an atom with the first method it can prepare, falling back
// along `next`.
//
// File grammar: named blocks `Name { Method { item ... } ... }` where an item
// is `shader <PixelShaderName>` or a vertex-instruction name; ";" starts a
// comment to the end of the line; identifiers other than "Method" directly
// inside a block are skipped.
//
// The table owns every method; chain pointers stay valid for the life of the
// table (the Engine's). Chains never change after parsing. Main thread only.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vlx {

class Archive;

class RenderMethod {
public:
    // Vertex-instruction ids 0..22 are vertex-program instructions, 23..26
    // fixed-function ones; a device does not mix the two in one method.
    enum : std::int32_t {
        D3DFF_INSTRUCTION_BEGIN = 23,
        D3DFF_INSTRUCTION_END = 27,   // one past the last fixed-function instruction
    };

    std::int32_t pixel_shader = -1;            // -1 only while being parsed
    std::vector<std::int32_t> instructions;    // in file order; repeats kept
    RenderMethod* next = nullptr;              // the fall-back; null at the chain's end
};

class RenderMethodTable {
public:
    // The pixel-shader and instruction name tables; no chains.
    RenderMethodTable();
    // Deletes every chain's methods.
    ~RenderMethodTable();
    RenderMethodTable(const RenderMethodTable&) = delete;
    RenderMethodTable& operator=(const RenderMethodTable&) = delete;

    // Reads the archive from its position to its end and adds the chains it
    // defines. Failures: std::runtime_error "<archive name>(<line>): ..."
    // naming the offending token; an empty archive fails with the archive's
    // end-of-data std::range_error. Chains completed before a failure stay.
    // A file whose last byte is not white space parses as if it ended with a
    // line feed.
    void parse(Archive& archive);

    // The head of the named chain, or null. A name not in the table is
    // entered with an empty chain.
    RenderMethod* chain(const std::string& name);

    // Name lookups; an unknown name throws std::runtime_error with the
    // current file and line ("Undefined shader ID" / "Unrecognized instruction").
    std::int32_t pixel_shader_id(const std::string& name) const;
    std::int32_t instruction_id(const std::string& name) const;

    // Every chain by name, including empty ones (null head).
    const std::map<std::string, RenderMethod*>& chains() const { return _methods; }

private:
    enum class Token { kIdentifier, kOpenBrace, kCloseBrace, kComma, kEndOfFile, kNone };

    void next_token();
    void read_character();
    // Whether another character can be read (the archive's or the supplied
    // final line feed).
    bool more_input() const;
    void parse_block();
    void parse_method(RenderMethod* method);
    [[noreturn]] void fail(const std::string& text) const;
    [[noreturn]] void unexpected_token() const;

    std::map<std::string, std::int32_t> _pixel_shaders;
    std::map<std::string, std::int32_t> _instructions;
    std::map<std::string, RenderMethod*> _methods;

    // Lexer state of the current parse.
    Archive* _archive = nullptr;
    Token _token = Token::kNone;
    std::string _token_text;
    char _current = 0;
    bool _at_end = false;        // the archive's last byte has been read into _current
    std::string _file_name;
    std::int32_t _line = 1;
};

}  // namespace vlx

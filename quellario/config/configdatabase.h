#pragma once
// ConfigDatabase: the game's typed settings files ("Options.txt",
// "Bindings.txt", "Personalities.txt", "fog.txt") in a small declaration
// language of namespaces, record types (typedefs) and typed variables whose
// values are expressions:
//
//   namespace [Sound Options]={ integer [Level]=5; float [Balance]=0.5; }
//   typedef [key]={ string [Device Name]; integer [type]; }
//   key [fire]={ [Device Name]="Keyboard"; [type]=2; };
//
// A user makes one database per file access: load an archive, read values by
// dotted path ("Game Options.Use MPH"), and to change a file load it, set
// values and save it, so that everything not set keeps its source text.
// Nothing is evaluated while loading. A read evaluates what it needs, and
// each variable's or member's value is kept once evaluated, until a load or a
// set changes the tree; so a value used many times costs its work once.
//
// Every failure is a std::runtime_error with a fixed text, nearly all
// beginning "ConfigDatabase -- "; a getter that fails leaves its out argument
// unchanged and a setter that fails leaves the tree unchanged. Input is
// untrusted: nesting depth, reference cycles, the input's end, the length of
// strings and the work of evaluation are checked.
// Not locked, not even the const getters (they fill the kept values): one
// thread at a time.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vlx {
class Archive;
}

struct ConfigValue;

// One member of a compound value: its name as written, its source text and
// its value. After the load's compound check the members of a compound whose
// variable has a typedef type stand in the typedef's member order.
struct ConfigMember {
    std::string name;
    std::string text;
    std::unique_ptr<ConfigValue> value;
};

// A node of a value tree, or an evaluated value (kind INTEGER, FLOAT or STRING).
struct ConfigValue {
    enum Kind {
        UNSET,
        INTEGER,
        FLOAT,
        STRING,
        REFERENCE,
        CONCATENATION,  // "&"
        DIFFERENCE,     // "-"
        SUM,            // "+"
        PRODUCT,        // "*"
        QUOTIENT,       // "/"
        NEGATION,       // unary "-": right operand only
        COMPOUND,
    };

    Kind kind = UNSET;
    // A literal read from text may be 2147483648 so that its negation is the
    // smallest int32; every other integer lies in the int32 range.
    std::int64_t integer = 0;
    float real = 0.0f;
    std::string text;  // STRING: the text; REFERENCE: the member path
    // REFERENCE: the reference index during the parse, the variable index after it.
    std::int32_t reference = -1;
    std::unique_ptr<ConfigValue> left;
    std::unique_ptr<ConfigValue> right;
    std::vector<ConfigMember> members;  // COMPOUND

    // Conversions of an evaluated value in place (see the .cpp for the rules).
    void to_integer();
    void to_float();
    void to_string();
    std::int32_t as_int32() const;
};

class ConfigDatabase {
public:
    // Variable types: negative for the basic types, 0 and up a typedef index.
    static constexpr std::int32_t TYPE_INTEGER = -1;
    static constexpr std::int32_t TYPE_FLOAT = -2;
    static constexpr std::int32_t TYPE_STRING = -3;
    // Deepest nesting of namespaces, parentheses, signs, operators and
    // compounds a file may hold, and the longest chain of references an
    // evaluation may follow; beyond them a file is refused, not a stack overflow.
    static constexpr int MAX_NESTING = 200;
    static constexpr int MAX_EVALUATION_DEPTH = 1000;
    // Longest string a concatenation may make. Settings hold short texts; a
    // file that joins a value to itself line after line would double it.
    static constexpr std::size_t MAX_STRING_LENGTH = 64 * 1024;
    // Work all reads of one tree may do (a node, or a byte of string made or
    // copied, is one step); a load or a set starts a new count. The game's
    // settings files take under a thousand.
    static constexpr std::uint64_t MAX_EVALUATION_STEPS = 10'000'000;

    ConfigDatabase();
    ~ConfigDatabase();
    ConfigDatabase(const ConfigDatabase&) = delete;
    ConfigDatabase& operator=(const ConfigDatabase&) = delete;

    // Parses the archive from its position to its size. The text may end
    // right after its last token; running out inside a bracketed name or a
    // string literal is a std::range_error. After a failure the database holds
    // what was built so far, which the next load replaces.
    void load(vlx::Archive& archive);

    // A read past MAX_STRING_LENGTH or MAX_EVALUATION_STEPS fails naming the
    // archive and the line of the variable being evaluated.
    void get_integer(const std::string& path, std::int32_t& out) const;
    void get_float(const std::string& path, float& out) const;
    void get_string(const std::string& path, std::string& out) const;

    // Each replaces the value at the path by a literal and its source text.
    // A whole variable's own value is replaced (an alias is not followed); a
    // member path follows aliases. A variable or member of a record type
    // takes no literal ("ConfigDatabase -- Right hand side must be a compound
    // object"), so that every saved file loads again. A set string becomes a string literal both
    // for whole variables and for members; a double quote in it, which the
    // language could not hold, is stored as a single quote.
    void set_integer(const std::string& path, std::int32_t value);
    void set_float(const std::string& path, float value);
    void set_string(const std::string& path, const std::string& value);

    // Writes the database as text into "<per-user dir>/<name>" (backslashes
    // become slashes) through a temporary file renamed over the old one.
    // Returns false, leaving any old file as it was, when that failed.
    bool save(const std::string& name) const;
    // The text save writes: CR LF line ends, TAB indentation.
    std::string to_text() const;

private:
    enum EntryKind { ENTRY_NAMESPACE, ENTRY_TYPEDEF, ENTRY_VARIABLE };
    struct Entry {
        EntryKind kind;
        std::int32_t index;
    };
    struct Namespace {
        std::int32_t parent = -1;
        std::string name;
        std::vector<Entry> entries;
        std::map<std::string, std::int32_t> names;       // name -> entry position
        std::map<std::string, std::int32_t> references;  // text -> reference index
    };
    // Type of a variable or a typedef member: a basic type or a typedef, named
    // in the source by type_text (registered as reference type_reference).
    struct TypeSlot {
        std::int32_t type = TYPE_INTEGER;
        std::int32_t type_reference = -1;
        std::string type_text;
    };
    struct TypedefMember : TypeSlot {
        std::string name;
    };
    struct Typedef {
        std::string name;
        std::vector<TypedefMember> members;
        std::map<std::string, std::int32_t> member_map;
    };
    struct Variable : TypeSlot {
        std::string name;
        std::unique_ptr<ConfigValue> value;
        std::string text;
        int line = 0;  // of its name, for messages
    };
    struct Reference {
        std::string text;  // as written, for messages
        EntryKind kind = ENTRY_VARIABLE;
        std::int32_t index = -1;
        std::string member_path;
    };
    enum TokenKind {
        TOKEN_TYPEDEF,
        TOKEN_NAMESPACE,
        TOKEN_LINK,
        TOKEN_DYNAMIC,
        TOKEN_END,
        TOKEN_NAME,
        TOKEN_INTEGER,
        TOKEN_FLOAT,
        TOKEN_STRING,
        TOKEN_ASSIGN,
        TOKEN_CONCATENATE,
        TOKEN_MINUS,
        TOKEN_PLUS,
        TOKEN_TIMES,
        TOKEN_DIVIDE,
        TOKEN_OPEN,
        TOKEN_CLOSE,
        TOKEN_BEGIN,
        TOKEN_FINISH,
        TOKEN_SEMICOLON,
        TOKEN_INTEGER_LITERAL,
        TOKEN_FLOAT_LITERAL,
        TOKEN_STRING_LITERAL,
    };
    struct Token {
        TokenKind kind = TOKEN_END;
        std::int64_t integer = 0;
        float real = 0.0f;
        std::string text;
        int line = 1;
    };
    // What a path or a reference text leads to.
    struct Target {
        EntryKind kind;
        std::int32_t index;
        std::string member_path;
    };
    // An evaluated value kept for a value tree, with the tree's height in
    // evaluation levels (references followed included).
    struct Kept {
        ConfigValue value;
        int height;
    };
    // One evaluation of a tree: the variable it belongs to (for messages) and
    // the deepest level reached so far.
    struct Walk {
        std::int32_t variable;
        int deepest;
    };

    void reset();
    void clear();

    // Lexer and parser (configparser.cpp).
    void next_char();
    void next_token();
    void read_delimited(char close);
    void read_number();
    void read_word();
    void match(TokenKind kind);
    void expect(TokenKind kind);
    void parse_statements(int depth);
    void parse_typedef();
    void parse_namespace(int depth);
    void parse_variable();
    void parse_type(TypeSlot& slot);
    void declare(const std::string& name, EntryKind kind);
    std::int32_t add_reference(const std::string& text);
    int parse_expression(ConfigValue& node, int depth);
    int parse_sum(ConfigValue& node, int depth);
    int parse_term(ConfigValue& node, int depth);
    int parse_primary(ConfigValue& node, int depth);
    int parse_compound(ConfigValue& node, int depth);
    void resolve_references();
    Target resolve(std::int32_t namespace_index, const std::string& text) const;
    void resolve_type(TypeSlot& slot);
    void resolve_value(ConfigValue& node);
    void check_compound_values();
    void order_compound(ConfigValue& value, std::int32_t type);

    // Store (configdatabase.cpp).
    Target lookup_path(const std::string& path) const;
    const Variable& follow_aliases(const Variable& variable) const;
    // member_type, when given, receives the declared type of the member found.
    ConfigMember& lookup_member(const Variable& variable, const std::string& member_path,
                                std::int32_t* member_type = nullptr) const;
    // The root of the tree a variable's value or member path stands for, and
    // the variable that holds it (an alias's target).
    std::pair<const ConfigValue*, std::int32_t> tree_of(std::int32_t variable, const std::string& member_path) const;
    const ConfigValue& value_of(const ConfigValue& root, std::int32_t variable, int depth, int& deepest) const;
    ConfigValue evaluate(const ConfigValue& node, int depth, Walk& walk) const;
    ConfigValue evaluate_reference(const ConfigValue& node, int depth, Walk& walk) const;
    ConfigValue evaluate_arithmetic(const ConfigValue& node, int depth, Walk& walk) const;
    void spend(std::uint64_t steps, std::int32_t variable) const;
    [[noreturn]] void fail_in(const char* message, std::int32_t variable) const;
    ConfigValue read(const std::string& path) const;
    // The node a setter replaces and the source text that goes with it. The
    // kept values go, since values read before may depend on that node.
    ConfigValue& node_to_set(const std::string& path, std::string*& text);
    void forget_values() const;

    // Writer (configwriter.cpp).
    void write_entries(std::string& out, const Namespace& space, int depth) const;
    void write_value(std::string& out, const std::string& name, const std::string& text, const ConfigValue& value,
                     int depth) const;
    std::string type_word(const TypeSlot& slot) const;

    std::vector<Namespace> _namespaces;
    std::vector<Typedef> _typedefs;
    std::vector<Variable> _variables;
    std::vector<Reference> _references;
    std::string _source;  // the archive's name, for messages

    // Values kept by reads of the current tree, by tree root; a load or a set
    // empties them and restarts the step count.
    mutable std::unordered_map<const ConfigValue*, Kept> _kept;
    mutable std::uint64_t _steps = 0;

    // Parser state, used while a load runs.
    vlx::Archive* _archive = nullptr;
    int _char = -1;  // the current character; -1 once the input has ended
    int _line = 1;   // of the current character
    Token _token;
    std::int32_t _namespace = 0;
    std::string* _capture = nullptr;
};

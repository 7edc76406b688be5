/*
 * Turns a play script's text into ScriptStep records. split_script_line breaks one line into
 * words, and parse_play_script matches the first word against the verbs table. For a bounded verb
 * it then reads and range-checks the bound, checks the number of argument words and hands the step
 * to check_words for the rules of that verb. load_play_script reads a file whole and parses it.
 * Every refusal goes through bad_line, so an error names the 1-based line in the text, with blank
 * and comment lines counted.
 */
#include "playscript.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// One row of the verb table: the step kind a name maps to, whether a bound in seconds comes before
// the arguments, and how many argument words may follow.
struct Verb {
    const char* name;
    ScriptStep::Kind kind;
    bool bounded;       // a bound in seconds comes first
    int fewest_words;   // after the bound
    int most_words;
};

// Twelve entries, one per ScriptStep::Kind; only write_file and mark take no bound. type, for
// example, takes its text plus up to two more words, and check_words limits those to clear or
// return.
constexpr std::array<Verb, 12> verbs = {{
    {"screen", ScriptStep::Kind::screen, true, 1, 1},
    {"text", ScriptStep::Kind::text, true, 1, 1},
    {"item", ScriptStep::Kind::item, true, 2, 2},
    {"press", ScriptStep::Kind::press, true, 1, 1},
    {"type", ScriptStep::Kind::type, true, 1, 3},
    {"roll", ScriptStep::Kind::roll, true, 2, 3},
    {"race", ScriptStep::Kind::race, true, 0, 0},
    {"screenshot", ScriptStep::Kind::screenshot, true, 1, 1},
    {"results", ScriptStep::Kind::results, true, 2, 2},
    {"wait_file", ScriptStep::Kind::wait_file, true, 1, 1},
    {"write_file", ScriptStep::Kind::write_file, false, 1, 1},
    {"mark", ScriptStep::Kind::mark, false, 1, 1},
}};

// What the edit boxes take and the keys can give.
bool typeable(char c)
{
    // Letters of either case, digits, the space and six punctuation marks; key_of in the driver
    // maps exactly this set to keys, so a character added here needs a key there too.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '.' ||
           c == '-' || c == '/' || c == ':' || c == '?' || c == '!';
}

[[noreturn]] void bad_line(int line, const std::string& why)
{
    // The message begins "play script line N: ", which is the part the tests search for.
    throw std::runtime_error("play script line " + std::to_string(line) + ": " + why);
}

void check_words(const ScriptStep& step)
{
    // Runs after the word count is checked, so w[0] exists for type and w[1] exists for roll and
    // results.
    const std::vector<std::string>& w = step.words;
    switch (step.kind) {
    case ScriptStep::Kind::type:
        for (char c : w[0])
            if (!typeable(c))
                bad_line(step.line, std::string("cannot type '") + c + "'");
        // The words after the text may be clear or return, in any order and even repeated.
        for (std::size_t i = 1; i < w.size(); ++i)
            if (w[i] != "clear" && w[i] != "return")
                bad_line(step.line, "type takes clear or return after its text, not " + w[i]);
        break;
    case ScriptStep::Kind::roll:
        // Only the direction word is checked here; the first word may be an anchor or a shown
        // item, and it is resolved against the screen at run time.
        if (w[1] != "forward" && w[1] != "back")
            bad_line(step.line, "roll goes forward or back, not " + w[1]);
        break;
    case ScriptStep::Kind::results: {
        char* end = nullptr;
        const long rows = std::strtol(w[1].c_str(), &end, 10);
        // The whole word must be a base-10 number from 1 to 64: "2x" leaves end on 'x', "0" is
        // below the range, and an empty word is refused before end is read.
        if (w[1].empty() || *end != '\0' || rows < 1 || rows > 64)
            bad_line(step.line, "results wants a row count of 1 to 64, not " + w[1]);
        break;
    }
    default:
        break;
    }
}

}  // namespace

std::vector<std::string> split_script_line(const std::string& line)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        // Blanks and carriage returns separate words, which also drops the '\r' at the end of a
        // CRLF line.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        // A '#' starts a comment only where a word would begin; inside an unquoted word such as
        // a#b it is kept.
        if (c == '#')
            break;
        std::string word;
        // A quoted word may hold blanks and '#', may be empty ("" gives an empty word) and ends at
        // the next unescaped quote; text right after the closing quote starts a new word.
        if (c == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                // A backslash adds the character after it, whatever that is; a backslash as the
                // last character is added as itself, and the quote then stays open.
                if (d == '\\' && i < line.size())
                    word += line[i++];
                else
                    word += d;
            }
            // The end of the line inside quotes is an error, which parse_play_script throws again
            // with the line number.
            if (!closed)
                throw std::runtime_error("unterminated quote");
        } else {
            // A quote inside an unquoted word is kept as an ordinary character.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                word += line[i++];
        }
        words.push_back(word);
    }
    return words;
}

std::vector<ScriptStep> parse_play_script(const std::string& text)
{
    std::vector<ScriptStep> steps;
    std::istringstream lines(text);
    std::string source;
    int number = 0;
    // getline splits on '\n' only; the splitter drops the '\r' left by a CRLF line.
    while (std::getline(lines, source)) {
        ++number;
        std::vector<std::string> words;
        try {
            words = split_script_line(source);
        } catch (const std::runtime_error& error) {
            bad_line(number, error.what());
        }
        // Blank and comment-only lines give no words and no step, but they still count toward line
        // numbers.
        if (words.empty())
            continue;
        const Verb* verb = nullptr;
        for (const Verb& v : verbs)
            if (words[0] == v.name)
                verb = &v;
        if (!verb)
            bad_line(number, "unknown step " + words[0]);

        ScriptStep step;
        step.kind = verb->kind;
        step.line = number;
        step.source = source;
        std::size_t first = 1;
        if (verb->bounded) {
            char* end = nullptr;
            // A bounded verb with nothing after its name reads an empty bound, which the check
            // below refuses.
            const std::string bound = words.size() > 1 ? words[1] : "";
            step.seconds = std::strtod(bound.c_str(), &end);
            // strtod accepts forms such as "2.5", "1e2" or "nan". The whole word must be used up
            // and the value must be finite, above 0 and at most 3600, so "nan", "0" and "5000" are
            // all refused.
            if (bound.empty() || *end != '\0' || !std::isfinite(step.seconds) || step.seconds <= 0.0 ||
                step.seconds > 3600.0)
                bad_line(number, words[0] + " wants a bound of seconds (above 0, at most 3600), not \"" + bound +
                                     "\"");
            first = 2;
        }
        // The arguments start after the name, or after the bound for a bounded verb; std::min
        // keeps the start inside the vector.
        step.words.assign(words.begin() + std::ptrdiff_t(std::min(first, words.size())), words.end());
        const int count = int(step.words.size());
        // Example: "press 3 A B" leaves two words against press's limits of 1 and 1 and reports
        // "press takes 1 words after its bound, not 2"; a range such as "1 to 3" appears only when
        // the two limits differ.
        if (count < verb->fewest_words || count > verb->most_words)
            bad_line(number, words[0] + " takes " + std::to_string(verb->fewest_words) +
                                 (verb->most_words != verb->fewest_words
                                      ? " to " + std::to_string(verb->most_words)
                                      : std::string()) +
                                 " words after " + (verb->bounded ? "its bound" : "its name") + ", not " +
                                 std::to_string(count));
        check_words(step);
        steps.push_back(std::move(step));
    }
    return steps;
}

std::vector<ScriptStep> load_play_script(const std::string& path)
{
    // Binary mode keeps the bytes as written; the splitter then deals with any '\r'.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read the play script " + path);
    std::ostringstream text;
    text << file.rdbuf();
    return parse_play_script(text.str());
}

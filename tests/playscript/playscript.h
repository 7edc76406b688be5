#pragma once
// A play script: what the scripted game (quellarios_scripted) does, one step
// a line, each with a bound in seconds. Words are separated by blanks; a
// word with blanks is written in double quotes (\" and \\ inside). A '#'
// outside quotes starts a comment.
//
//     screen     <s> <title | 0xMENUID>    the screen is current and settled
//     text       <s> <text>                a widget of the screen shows the text
//     item       <s> <ANCHOR> <text>       the widget on the anchor shows the text
//     press      <s> <text>                a click on the button or list row showing it
//     type       <s> <text> [clear] [return]   keys into the screen's edit box
//     roll       <s> <ANCHOR | shown item> forward|back [<item>]
//                                          one step, or steps until the item shows
//     race       <s>                       drives a race until the next screen
//     screenshot <s> <file.png>            the next frame as drawn
//     results    <s> <file> <rows>         the screen's list rows, once it has that many
//     wait_file  <s> <name>                a file of the sync directory exists
//     write_file <name>                    makes one there
//     mark       <name>                    notes the time under the name
//
// Names of files are relative to the script's directory unless absolute.

#include <string>
#include <vector>

struct ScriptStep {
    enum class Kind { screen, text, item, press, type, roll, race, screenshot, results, wait_file, write_file, mark };

    Kind kind = Kind::mark;
    double seconds = 0.0;            // the bound; 0 for the steps that cannot wait
    std::vector<std::string> words;  // the arguments after the bound
    int line = 0;
    std::string source;              // the line as written, for the failure report
};

// The steps of a script text. Throws std::runtime_error naming the line of
// an unknown verb, a bad bound, a missing or surplus argument, an
// unterminated quote or a character the type step cannot key.
std::vector<ScriptStep> parse_play_script(const std::string& text);

// The same from a file; a file that cannot be read throws too.
std::vector<ScriptStep> load_play_script(const std::string& path);

// The words of one line (quotes removed, escapes resolved); throws on an
// unterminated quote.
std::vector<std::string> split_script_line(const std::string& line);

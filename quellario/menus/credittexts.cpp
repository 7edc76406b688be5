/*
 * Holds the 38 credit texts in a compile-time table and hands each out by its number. The counting
 * and checking helpers are constexpr, so the static_asserts below run them at compile time: a
 * table that breaks the shape the credits screen relies on stops the build instead of drawing a
 * wrong screen. Those checks cover the font's character set, the name-and-role shape of the person
 * entries, the caption block's line count and the closing text's line layout. At run time
 * credit_text is only a bounds check and a lookup.
 */
#include "quellario/menus/credittexts.h"

#include <array>
#include <string_view>

namespace {

// Even entries 0 to 34 name a person (name, then role); each odd entry up to
// 35 is that person's free text; 36 is a caption block; 37 is the closing
// text, one credit line per non-empty line.
constexpr std::array<std::string_view, credit_text_count> credit_table{{
    // 0, 1
    "ODRIC VALMSTEDT\nLEAD PROGRAMMER",
    "THANKS TO EVERYONE WHO\nKEPT THE COFFEE HOT\nAND THE BUILDS GREEN",
    // 2, 3
    "TAMSIN KORVALE\nENGINE PROGRAMMER",
    "GREETINGS TO THE NIGHT SHIFT\nAND TO ANYONE WHO EVER\nFOUND A BUG ON A FRIDAY",
    // 4, 5
    "YORVEN PALLISTRAND\nGAME DESIGN",
    "MAY YOUR LAPS BE CLEAN\nAND YOUR COOLERS COLD",
    // 6, 7
    "ISOLDE FENWRIGHTLY\nTRACK DESIGN",
    "EVERY CORNER HAS A STORY.\nMOST OF THEM END\nIN THE BARRIER.",
    // 8, 9
    "BARNABY QUILLFEATHER\n3D MODELS",
    "HELLO TO MY SISTER,\nWHO STILL THINKS\nI DRAW CARTOON CARS",
    // 10, 11
    "NIAMH ORTOLANDER\nTEXTURES",
    "TEXTURES ARE JUST PAINT\nTHAT LEARNED TO WRAP\nAROUND THINGS",
    // 12, 13
    "CASPIAR DRUMWELL\nSPEEDER DESIGN",
    "A SPEEDER IS A CHAIR\nWITH AMBITION",
    // 14, 15
    "VELMA STROUDHOLM\nPHYSICS",
    "GRAVITY IS A SUGGESTION.\nFRICTION IS A RUMOUR.",
    // 16, 17
    "AUGUSTIN PEREVALE\nCOMPUTER PILOTS",
    "THE COMPUTER PILOTS\nSEND THEIR REGARDS.\nTHEY WILL BE FASTER NEXT TIME.",
    // 18, 19
    "ROSALIND KETTERWICK\nSOUND DESIGN",
    "LISTEN CLOSELY:\nEVERY ENGINE HUMS\nIN A DIFFERENT KEY",
    // 20, 21
    "MAGNUS OBERHALDT\nMUSIC",
    "THANKS FOR LISTENING\nALL THE WAY TO THE END",
    // 22, 23
    "PERPETUA LINDQVARN\nINTERFACE DESIGN",
    "IF YOU CAN READ THIS,\nTHE FONT WORKS",
    // 24, 25
    "THADDEUS WOLLSTRAND\nNETWORK CODE",
    "GREETINGS TO THE PACKETS\nTHAT ARRIVED ON TIME\nAND TO THE ONES THAT TRIED",
    // 26, 27
    "ILSE BRACKENHOLT\nTESTING",
    "",
    // 28, 29
    "CORNELIUS FAIRWHISTLE\nPRODUCER",
    "",
    // 30, 31
    "OPHELIA DRAVENMOOR\nTOOLS",
    "EVERY TOOL WAS BUILT\nTO BUILD SOMETHING ELSE",
    // 32, 33
    "LEOPOLD HUSKVELDT\nSCRIPTS",
    "WAYPOINT 42:\nTURN LEFT AT THE\nSUSPICIOUS ROCK",
    // 34, 35
    "MIRABEL TENGSTRAND\nSPECIAL EFFECTS",
    "",
    // 36
    "QUELLARIOS\nRACING ABOVE THE GROUND\nSINCE THE FIRST BUILD\nMADE WITH CARE\nAND TOO MUCH COFFEE",
    // 37
    "QUELLARIOS\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "ADDITIONAL PROGRAMMING\n"
    "\n"
    "ESKIL BRANDVOLD\n"
    "PRIMROSE ACHTERWOLD\n"
    "LUDO MARTENSHAVEN\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "ADDITIONAL ART\n"
    "\n"
    "FABIAN OSTERMOOR\n"
    "ROWENA PLUMWHISTLE\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "TOOLS AND PIPELINE\n"
    "\n"
    "NORBERT QUILLANE\n"
    "MAREIKE SOLVANGER\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "VOICES\n"
    "\n"
    "GRETA VOLLENHOVE\n"
    "AMBROSE TINDALWICK\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "MUSIC PERFORMED BY\n"
    "\n"
    "THE GRAVITY DODGERS\n"
    "STRINGS: ANTONIA VEKERLE\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "TRACK TESTING\n"
    "\n"
    "HUGO PENNYWHISTLE\n"
    "SABINE ROOKSWORTH\n"
    "TOBIAS WINTERFOLD\n"
    "LENA SKARSBORG\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "QUALITY ASSURANCE\n"
    "\n"
    "ORSOLYA DEMBRIDGE\n"
    "KASPAR LOWENSTRAAT\n"
    "WILHELMINA CRESTBURY\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "DOCUMENTATION\n"
    "\n"
    "HENRIETTA MARCHWELL\n"
    "ISIDOR FELLWAITE\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "SUPPORT\n"
    "\n"
    "BEATRIX HOLLOWAYNE\n"
    "FELIX ARKENSTALL\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "CATERING\n"
    "\n"
    "OLLIE BRISKETTON\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "SPECIAL THANKS\n"
    "\n"
    "THE NIGHT SHIFT\n"
    "THE CAFETERIA CREW\n"
    "ALL OUR TEST PILOTS\n"
    "OUR FRIENDS AND FAMILIES\n"
    "AND YOU\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "NO SPEEDERS WERE HARMED\n"
    "\n"
    "IN THE MAKING OF THIS GAME\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "THANK YOU FOR PLAYING\n"
    "\n"
    "SEE YOU ON THE TRACK\n"
    "\n"
    "DRIVE SAFELY\n",
}};

// Counts every occurrence of c. It is used with '\n', where n breaks mean n + 1 lines when the
// text has no trailing break: "A\nB" gives 1, so two lines.
constexpr int count_of(std::string_view text, char c)
{
    int count = 0;
    for (char each : text)
        count += each == c;
    return count;
}

// A line counts only when a '\n' ends it and it holds at least one character, the same rule the
// credits screen uses for making labels. "A\n\nB\n" gives 2: the blank line adds nothing. "A\nB"
// gives 1, because the text after the last break is never counted.
constexpr int non_empty_lines(std::string_view text)
{
    int count = 0;
    bool in_line = false;
    for (char each : text) {
        if (each == '\n') {
            count += in_line;
            in_line = false;
        } else {
            in_line = true;
        }
    }
    return count;
}

// The characters the menu font has glyphs for, plus the line break.
constexpr bool drawable(char c)
{
    // Space and the line break are in the set, so multi-word and multi-line texts pass. Lower-case
    // letters are not, so any lower-case character fails the check.
    constexpr std::string_view symbols = ".:-_!?|/\\()%$ +#'&,\"\n";
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || symbols.find(c) != std::string_view::npos;
}

// Returns false at the first character of any entry that is outside the set. An empty entry has no
// characters and passes.
constexpr bool table_is_drawable()
{
    for (std::string_view text : credit_table)
        for (char c : text)
            if (!drawable(c))
                return false;
    return true;
}

// Steps by two over 0 to 34, which is only the 18 even person entries; the odd free texts are not
// checked. Each person entry needs exactly one break: "NAME\nROLE" passes, while a third line or a
// trailing break fails.
constexpr bool persons_have_two_lines()
{
    for (int n = 0; n <= credit_last_person; n += 2)
        if (count_of(credit_table[std::size_t(n)], '\n') != 1)
            return false;
    return true;
}

static_assert(table_is_drawable(), "credits use only upper case and the font's symbols");
static_assert(persons_have_two_lines(), "a person entry is a name and a role");
// Four breaks with no trailing break give the caption block five lines.
static_assert(count_of(credit_table[credit_captions], '\n') == 4, "the caption block has five lines");
// Blank rows count toward the 142 because each row, blank or not, moves the next label down one
// closing_line_step. The trailing '\n' is required because the last line would otherwise make no
// label. Non-empty rows give 45 labels.
static_assert(count_of(credit_table[credit_closing], '\n') == 142 &&
                  non_empty_lines(credit_table[credit_closing]) == 45 &&
                  credit_table[credit_closing].back() == '\n',
              "the closing text is 142 newline-ended lines, 45 of them with text");

}  // namespace

// Numbers outside 0 to 37 return an empty view instead of indexing past the array: -1 and 38 both
// give {}. A returned view points into the static table, so it stays valid for the whole run.
std::string_view credit_text(int number)
{
    if (number < 0 || number >= credit_text_count)
        return {};
    return credit_table[std::size_t(number)];
}

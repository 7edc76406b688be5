// The options and the key bindings are read again when the game saves them
// (to keep what the game does not set), long after the start checked them.

#include "quellario/config/keybindings.h"
#include "quellario/config/options.h"
#include "quellario/input/inputsystem.h"

#include "quellario/input/fakeinput.h"
#include "support/testsupport.h"
#include "vexlor/gamefixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class SettingsSaveRead : public test::GameFixture {};

struct SaveAttempt {
    const char* name;     // below the per-user directory
    const char* shipped;  // below the data directory
    bool (*save)();
};

bool save_options_now()
{
    Options options;
    return options.save_options("Common\\");
}

bool save_bindings_now()
{
    test::FakeInputBackend backend;
    InputSystem input(5, 16, backend);
    KeyBindings bindings;
    return bindings.save_bindings(input, "Common\\");
}

// Dies rather than wait, so that a save held by the pipe can't hold the test.
void save_in_child(void* context)
{
    alarm(30);
    const bool saved = static_cast<const SaveAttempt*>(context)->save();
    std::printf("the save returned %s\n", saved ? "true" : "false");
}

// A pipe put in the file's place while the game ran held QUIT for ever: the
// read that comes before the save waited for a writer. It is refused at
// once, set aside as at start, and the log says why.
TEST_F(SettingsSaveRead, APipeInTheFilesPlaceFailsTheReadInsteadOfHoldingTheSave)
{
    test::make_dirs(user("Common"));
    test::make_dirs(data("common"));
    const SaveAttempt attempts[] = {{"Common/Options.txt", "common/options.txt", save_options_now},
                                    {"Common/Bindings.txt", "common/bindings.txt", save_bindings_now}};
    for (const SaveAttempt& attempt : attempts) {
        SCOPED_TRACE(attempt.name);
        test::write_file(data(attempt.shipped), "integer [sensitivity]=4;\n");
        ASSERT_EQ(::mkfifo(user(attempt.name).c_str(), 0600), 0);

        const test::ProcessResult result = test::run_in_child(save_in_child, const_cast<SaveAttempt*>(&attempt));
        ASSERT_TRUE(result.exited) << "killed by signal " << result.signal << " (14: the save waited on the pipe)";
        EXPECT_NE(result.out.find("the save returned"), std::string::npos) << result.out;
        const std::string file = std::string(attempt.name).substr(std::string(attempt.name).rfind('/') + 1);
        const std::string said =
            std::string(attempt.name) + " can't be read (a pipe), kept as " + file + ".damaged";
        EXPECT_NE(log_text().find(said), std::string::npos) << log_text();
    }
}

}  // namespace

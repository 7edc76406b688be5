#include "platform/nxqutils.h"

#include "support/testsupport.h"
#include "support/unreadablefile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

// Every fsync of this program passes here on its way to the kernel, so a
// test can see what the file layer syncs and in what state the files stood
// at that moment: for a directory, the content then under the watched name.
struct SyncRecord {
    std::string path;
    bool directory = false;
    std::string watched_content;   // "<none>" when the watched file did not exist
};
std::vector<SyncRecord> sync_records;
std::string sync_watched;   // empty: nothing recorded

extern "C" int fsync(int fd)
{
    if (!sync_watched.empty()) {
        char link[64];
        char target[PATH_MAX];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t length = readlink(link, target, sizeof target - 1);
        struct stat status {};
        SyncRecord record;
        record.path = length > 0 ? std::string(target, std::size_t(length)) : "?";
        record.directory = fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
        if (record.directory) {
            FILE* file = std::fopen(sync_watched.c_str(), "rb");
            record.watched_content = "<none>";
            if (file) {
                record.watched_content.clear();
                char buffer[256];
                std::size_t count;
                while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
                    record.watched_content.append(buffer, count);
                std::fclose(file);
            }
        }
        sync_records.push_back(record);
    }
    return int(syscall(SYS_fsync, fd));
}

// Set by a test: renameat2 answers as on a file system that can't refuse to
// replace within a rename, so that the other way of moving a file is taken.
bool renameat2_unsupported = false;

extern "C" int renameat2(int old_folder, const char* old_path, int new_folder, const char* new_path,
                         unsigned flags) noexcept
{
    if (renameat2_unsupported) {
        errno = EINVAL;
        return -1;
    }
    return int(syscall(SYS_renameat2, old_folder, old_path, new_folder, new_path, flags));
}

namespace {

// Changes the working directory for the lifetime of the object.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::string& path)
    {
        char buffer[PATH_MAX];
        if (getcwd(buffer, sizeof buffer))
            _old = buffer;
        EXPECT_EQ(chdir(path.c_str()), 0) << path;
    }
    ~ScopedCwd()
    {
        if (!_old.empty() && chdir(_old.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << _old;
    }

private:
    std::string _old;
};

// The game's probe: a data directory holds "render_methods.txt" and "common".
bool game_probe(const char* directory)
{
    std::string base(directory);
    return access((base + "/render_methods.txt").c_str(), R_OK) == 0 && access((base + "/common").c_str(), R_OK) == 0;
}

std::vector<std::string> probed;

bool recording_probe(const char* directory)
{
    probed.push_back(directory);
    return game_probe(directory);
}

void make_data_dir(const std::string& path)
{
    test::make_dirs(path + "/common");
    test::write_file(path + "/render_methods.txt", "");
}

void make_program(const std::string& path, unsigned mode = 0755)
{
    test::write_file(path, "#!/bin/sh\n", mode);
}

std::vector<std::string> directory_entries(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

std::string read_stream(FILE* file)
{
    std::string text;
    char buffer[256];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, count);
    return text;
}

std::string read_descriptor(int fd)
{
    std::string text;
    char buffer[256];
    ssize_t count;
    while ((count = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(count));
    return text;
}

// Every test starts and ends with the module shut down and a private HOME;
// no data variable is set unless a test sets one.
class NxqInit : public testing::Test {
protected:
    void SetUp() override { probed.clear(); }
    void TearDown() override
    {
        nxq_shutdown();
        nxq_set_name(nullptr);
        nxq_set_version(nullptr);
        nxq_set_platform(nullptr);
    }

    test::TempDir home{"home"};
    test::TempDir sandbox{"sandbox"};
    test::ScopedEnv home_env{"HOME", home.path().c_str()};
    test::ScopedEnv data_env{"NXQTEST_DATA", nullptr};
};

TEST_F(NxqInit, DataVariableIsTakenAsItIsWithoutAskingTheProbe)
{
    test::ScopedEnv data("NXQTEST_DATA", sandbox.path().c_str());  // no render_methods.txt there
    ASSERT_TRUE(nxq_init("/nonexistent/nxqtest", "nxqtest", nullptr, nullptr, recording_probe));
    EXPECT_STREQ(nxq_data_dir(), sandbox.path().c_str());
    EXPECT_TRUE(probed.empty());
    EXPECT_EQ(nxq_error_code(), 0);
    EXPECT_STREQ(nxq_error_text(), "No error\n");
}

TEST_F(NxqInit, NamedDataVariableOverridesTheDerivedOne)
{
    test::ScopedEnv derived("NXQTEST_DATA", "/derived");
    test::ScopedEnv named("MY_GAME_DIR", sandbox.path().c_str());
    ASSERT_TRUE(nxq_init("nxqtest", "nxqtest", nullptr, "MY_GAME_DIR", game_probe));
    EXPECT_STREQ(nxq_data_dir(), sandbox.path().c_str());
}

TEST_F(NxqInit, ProgramPathIsResolvedAndItsDirectoryProbed)
{
    // The program is reached through a symbolic link and a ".." step: the
    // data directory is where the real file lies.
    std::string install = sandbox / "install";
    make_data_dir(install);
    make_program(install + "/nxqtest");
    test::make_dirs(sandbox / "links/sub");
    ASSERT_EQ(symlink((install + "/nxqtest").c_str(), (sandbox / "links/nxqtest").c_str()), 0);
    char real_install[PATH_MAX];
    ASSERT_TRUE(realpath(install.c_str(), real_install));

    ASSERT_TRUE(nxq_init((sandbox / "links/sub/../nxqtest").c_str(), "nxqtest", nullptr, nullptr, recording_probe));
    EXPECT_STREQ(nxq_data_dir(), real_install);
    EXPECT_EQ(probed, std::vector<std::string>{real_install});
}

TEST_F(NxqInit, ProgramPathFailingTheProbeFallsBackToTheWorkingDirectoryNotThePath)
{
    // A passing directory on PATH must not be used for a program named with a slash.
    std::string bin = sandbox / "bin";
    make_data_dir(bin);
    make_program(bin + "/nxqtest");
    test::make_dirs(sandbox / "plain");
    make_program(sandbox / "plain/nxqtest");
    test::ScopedEnv path("PATH", bin.c_str());
    std::string work = sandbox / "work";
    make_data_dir(work);
    ScopedCwd cwd(work);

    ASSERT_TRUE(nxq_init((sandbox / "plain/nxqtest").c_str(), "nxqtest", nullptr, nullptr, game_probe));
    EXPECT_STREQ(nxq_data_dir(), ".");
}

TEST_F(NxqInit, BareNameWalksTheSearchPathToTheFirstDirectoryThatPasses)
{
    std::string no_data = sandbox / "no_data";       // executable, but fails the probe
    std::string not_exec = sandbox / "not_exec";     // passes the probe, file not executable
    std::string missing = sandbox / "missing";       // no such program
    std::string good = sandbox / "good";
    std::string later = sandbox / "later";           // would pass too, but comes later
    for (const std::string& dir : {no_data, not_exec, missing, good, later})
        test::make_dirs(dir);
    make_program(no_data + "/nxqtest");
    make_data_dir(not_exec);
    make_program(not_exec + "/nxqtest", 0644);
    make_data_dir(missing);
    make_data_dir(good);
    make_program(good + "/nxqtest");
    make_data_dir(later);
    make_program(later + "/nxqtest");

    std::string search = no_data + ":" + not_exec + ":" + missing + ":" + good + ":" + later;
    test::ScopedEnv path("PATH", search.c_str());
    char real_good[PATH_MAX];
    ASSERT_TRUE(realpath(good.c_str(), real_good));

    ASSERT_TRUE(nxq_init("nxqtest", "nxqtest", nullptr, nullptr, recording_probe));
    EXPECT_STREQ(nxq_data_dir(), real_good);
    ASSERT_EQ(probed.size(), 2u);  // the executable entries up to the winner
    EXPECT_STREQ(std::getenv("PATH"), search.c_str());
}

TEST_F(NxqInit, WorkingDirectoryIsTheLastResortAndNothingIsAnError)
{
    test::ScopedEnv path("PATH", (sandbox / "empty").c_str());
    std::string work = sandbox / "work";
    test::make_dirs(work);
    {
        ScopedCwd cwd(work);
        EXPECT_FALSE(nxq_init("nxqtest", "nxqtest", nullptr, nullptr, game_probe));
        EXPECT_EQ(nxq_data_dir(), nullptr);
        EXPECT_EQ(nxq_error_code(), 1);
        EXPECT_STREQ(nxq_error_text(), "The data directory for the game could not be located\n");
        // The per-user directory is made all the same.
        EXPECT_TRUE(test::file_exists(home / ".nxq/nxqtest"));
    }
    nxq_shutdown();

    make_data_dir(work);
    ScopedCwd cwd(work);
    ASSERT_TRUE(nxq_init("nxqtest", "nxqtest", nullptr, nullptr, game_probe));
    EXPECT_STREQ(nxq_data_dir(), ".");
    EXPECT_EQ(nxq_error_code(), 0);
}

TEST_F(NxqInit, MakesThePrivatePerUserDirectory)
{
    test::ScopedEnv data("NXQTEST_DATA", sandbox.path().c_str());
    ASSERT_TRUE(nxq_init("nxqtest", "nxqtest", nullptr, nullptr, nullptr));
    EXPECT_EQ(std::string(nxq_user_dir()), home / ".nxq/nxqtest");
    EXPECT_EQ(test::file_mode(home / ".nxq"), 0700u);
    EXPECT_EQ(test::file_mode(home / ".nxq/nxqtest"), 0700u);
    nxq_shutdown();

    ASSERT_TRUE(nxq_init("nxqtest", "nxqtest", "other", nullptr, nullptr));
    EXPECT_EQ(std::string(nxq_user_dir()), home / ".nxq/other");
    EXPECT_EQ(test::file_mode(home / ".nxq/other"), 0700u);
}

TEST_F(NxqInit, SetsTheVideoVariablesOnlyWhenUnset)
{
    test::ScopedEnv data("NXQTEST_DATA", sandbox.path().c_str());
    test::ScopedEnv yuv("SDL_VIDEO_YUV_HWACCEL", "1");
    test::ScopedEnv dga("SDL_VIDEO_X11_DGAMOUSE", nullptr);
    ASSERT_TRUE(nxq_init("nxqtest", "nxqtest", nullptr, nullptr, nullptr));
    EXPECT_STREQ(std::getenv("SDL_VIDEO_YUV_HWACCEL"), "1");
    EXPECT_STREQ(std::getenv("SDL_VIDEO_X11_DGAMOUSE"), "0");
}

TEST_F(NxqInit, IdentityIsCopiedAndShutdownForgetsEverything)
{
    char name[] = "Quellarios";
    nxq_set_name(name);
    std::strcpy(name, "Changed!!!");
    nxq_set_version("1.0.1");
    nxq_set_platform("i386");
    EXPECT_STREQ(nxq_name(), "Quellarios");
    EXPECT_STREQ(nxq_version(), "1.0.1");
    EXPECT_STREQ(nxq_platform(), "i386");
    nxq_set_version(nullptr);
    EXPECT_EQ(nxq_version(), nullptr);

    test::ScopedEnv data("NXQTEST_DATA", sandbox.path().c_str());
    ASSERT_TRUE(nxq_init("nxqtest", "nxqtest", nullptr, nullptr, nullptr));
    EXPECT_STREQ(nxq_crash_footer(), "This is a BUG, please report it to the Quellarios developers\n");
    EXPECT_STREQ(nxq_crash_title(), "Going down hard...");

    nxq_shutdown();
    for (const char* text : {nxq_name(), nxq_platform(), nxq_crash_footer(), nxq_crash_title(), nxq_data_dir(),
                             nxq_user_dir()})
        EXPECT_EQ(text, nullptr);
}

// The redirection with the game's own layout: per-user, data and working directory.
class Redirection : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(nxq_init("quellarios", "quellarios_zare", nullptr, "QUELLARIOSDEMO_DATA", nullptr));
        ASSERT_EQ(std::string(nxq_user_dir()), dirs.user());
    }
    void TearDown() override { nxq_shutdown(); }

    std::string user(const std::string& name) const { return dirs.user() + "/" + name; }
    std::string data(const std::string& name) const { return dirs.data() + "/" + name; }
    std::string cwd(const std::string& name) const { return work.path() + "/" + name; }

    test::GameDirs dirs;
    test::TempDir work{"cwd"};
    ScopedCwd in_work{work.path()};
};

using ReadFile = std::string (*)(const char* name);  // "<null>" when nothing opened

std::string read_with_fopen(const char* name)
{
    FILE* file = nxq_fopen(name, "r");
    if (!file)
        return "<null>";
    std::string text = read_stream(file);
    std::fclose(file);
    return text;
}

std::string read_with_open(const char* name)
{
    int fd = nxq_open(name, O_RDONLY, 0);
    if (fd < 0)
        return "<null>";
    std::string text = read_descriptor(fd);
    close(fd);
    return text;
}

TEST_F(Redirection, ReadingPrefersUserThenDataThenWorkingDirectoryEachExactThenLowerCase)
{
    struct Opener {
        const char* what;
        ReadFile read;
        const char* name;
    };
    const Opener openers[] = {
        {"nxq_fopen", read_with_fopen, "Common\\Options.txt"},  // backslashes become slashes
        {"nxq_open", read_with_open, "Common/Options.txt"},
    };
    for (const Opener& opener : openers) {
        SCOPED_TRACE(opener.what);
        const std::pair<std::string, std::string> places[] = {
            {user("Common/Options.txt"), "user"}, {user("common/options.txt"), "user lower"},
            {data("Common/Options.txt"), "data"}, {data("common/options.txt"), "data lower"},
            {cwd("Common/Options.txt"), "cwd"},   {cwd("common/options.txt"), "cwd lower"},
        };
        for (const auto& [path, text] : places) {
            test::make_dirs(path.substr(0, path.rfind('/')));
            test::write_file(path, text);
        }
        // Take the winner away each time: the next place in the order answers.
        for (const auto& [path, text] : places) {
            EXPECT_EQ(opener.read(opener.name), text);
            ASSERT_EQ(unlink(path.c_str()), 0);
        }
        EXPECT_EQ(opener.read(opener.name), "<null>");
    }
}

TEST_F(Redirection, AbsoluteNamesAreReadAsGiven)
{
    std::string elsewhere = work.path() + "/abs.txt";
    test::write_file(elsewhere, "absolute");
    EXPECT_EQ(read_with_fopen(elsewhere.c_str()), "absolute");
    EXPECT_EQ(read_with_open(elsewhere.c_str()), "absolute");
}

// What the reading opens make of a name that holds a pipe, a device or a
// directory, one line each; run in a child that dies rather than wait.
void read_irregular_files(void*)
{
    alarm(30);
    struct Opener {
        const char* what;
        ReadFile read;
    };
    for (const Opener& opener : {Opener{"nxq_fopen", read_with_fopen}, Opener{"nxq_open", read_with_open}})
        for (const char* name : {"Common/Options.txt", "Common/Bindings.txt", "Common/highscores.bin"}) {
            errno = 0;
            const std::string text = opener.read(name);
            const int error = errno;
            std::printf("%s %s: %s (%s)\n", opener.what, name, text.c_str(), std::strerror(error));
        }
}

// A pipe put in place of a player's file (the game reads the options again
// when it saves them) held the open for ever; a device read for ever. Each
// reading open fails at once instead, and never passes the player's name
// over for the shipped copy.
TEST_F(Redirection, ReadingOpensRefuseWhatIsNoRegularFileWithoutWaiting)
{
    test::make_dirs(user("Common"));
    test::make_dirs(data("Common"));
    for (const char* name : {"Common/Options.txt", "Common/Bindings.txt", "Common/highscores.bin"})
        test::write_file(data(name), "shipped");
    ASSERT_EQ(mkfifo(user("Common/Options.txt").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", user("Common/Bindings.txt").c_str()), 0);
    test::make_dirs(user("Common/highscores.bin"));

    const test::ProcessResult result = test::run_in_child(read_irregular_files, nullptr);
    ASSERT_TRUE(result.exited) << "killed by signal " << result.signal << " (14: an open or read waited)\n"
                               << result.out;
    EXPECT_EQ(result.out,
              "nxq_fopen Common/Options.txt: <null> (No such device or address)\n"
              "nxq_fopen Common/Bindings.txt: <null> (No such device or address)\n"
              "nxq_fopen Common/highscores.bin: <null> (Is a directory)\n"
              "nxq_open Common/Options.txt: <null> (No such device or address)\n"
              "nxq_open Common/Bindings.txt: <null> (No such device or address)\n"
              "nxq_open Common/highscores.bin: <null> (Is a directory)\n");
}

// The reason a refused open gives, and an open that asked not to block
// keeps that; one that did not reads as any descriptor does.
TEST_F(Redirection, CheckedOpenNamesTheKindItRefusedAndKeepsTheCallersFlags)
{
    test::make_dirs(user("Common"));
    ASSERT_EQ(mkfifo(user("pipe").c_str(), 0600), 0);
    struct Refusal {
        std::string path;
        int error;
        const char* said;
    };
    const Refusal refusals[] = {
        {user("pipe"), ENXIO, "a pipe, not a regular file"},
        {"/dev/null", ENXIO, "a device, not a regular file"},
        {user("Common"), EISDIR, "a directory, not a regular file"},
        {user("missing"), ENOENT, "No such file or directory"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.path);
        errno = 0;
        EXPECT_EQ(nxq_open_regular(r.path.c_str(), O_RDONLY | O_CLOEXEC, 0), -1);
        EXPECT_EQ(errno, r.error);
        EXPECT_EQ(nxq_open_failure(), r.said);
    }

    test::write_file(user("file.txt"), "text");
    for (int asked : {0, O_NONBLOCK}) {
        const int fd = nxq_open_regular(user("file.txt").c_str(), O_RDONLY | asked, 0);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, asked);
        EXPECT_EQ(read_descriptor(fd), "text");
        close(fd);
    }
}

struct WriteCase {
    const char* mode;
    const char* user_after;  // null: the open fails
};

TEST_F(Redirection, FopenWritesOnlyThePerUserFileAndAppendingStartsFromTheData)
{
    const WriteCase cases[] = {
        {"w", "new\n"},          {"wb", "new\n"},          {"w+", "new\n"},
        {"a", "installed\nnew\n"}, {"ab", "installed\nnew\n"}, {"a+", "installed\nnew\n"},
        {"r+", nullptr},  // updates without replacing: nothing is copied, no user file to open
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.mode);
        test::write_file(data("log.txt"), "installed\n");
        test::write_file(cwd("log.txt"), "cwd\n");
        unlink(user("log.txt").c_str());

        FILE* file = nxq_fopen("log.txt", c.mode);
        ASSERT_EQ(file != nullptr, c.user_after != nullptr);
        if (file) {
            std::fputs("new\n", file);
            std::fclose(file);
            EXPECT_EQ(test::read_file(user("log.txt")), c.user_after);
        }
        EXPECT_EQ(test::read_file(data("log.txt")), "installed\n");
        EXPECT_EQ(test::read_file(cwd("log.txt")), "cwd\n");
        EXPECT_EQ(directory_entries(dirs.user()).size(), file ? 1u : 0u);  // no temporary left over
    }
}

TEST_F(Redirection, OpenWritesOnlyThePerUserFileAndAppendingStartsFromTheData)
{
    struct FlagCase {
        const char* what;
        int flags;
        const char* user_after;
    };
    const FlagCase cases[] = {
        {"create truncate", O_WRONLY | O_CREAT | O_TRUNC, "new\n"},
        {"append", O_WRONLY | O_CREAT | O_APPEND, "installed\nnew\n"},
        {"read-write in place", O_RDWR, "new\nalled\n"},
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::write_file(data("log.txt"), "installed\n");
        test::write_file(cwd("log.txt"), "cwd\n");
        unlink(user("log.txt").c_str());

        int fd = nxq_open("log.txt", c.flags, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "new\n", 4), 4);
        close(fd);
        EXPECT_EQ(test::read_file(user("log.txt")), c.user_after);
        EXPECT_EQ(test::read_file(data("log.txt")), "installed\n");
        EXPECT_EQ(test::read_file(cwd("log.txt")), "cwd\n");
    }
}

TEST_F(Redirection, AppendingKeepsTheUsersOwnFile)
{
    test::write_file(data("log.txt"), "installed\n");
    test::write_file(user("log.txt"), "mine\n");
    FILE* file = nxq_fopen("log.txt", "a");
    ASSERT_NE(file, nullptr);
    std::fputs("more\n", file);
    std::fclose(file);
    EXPECT_EQ(test::read_file(user("log.txt")), "mine\nmore\n");
}

TEST_F(Redirection, WriteThatCannotReachThePerUserDirectoryFailsInsteadOfFallingBack)
{
    test::make_dirs(data("Missing"));
    test::make_dirs(cwd("Missing"));
    test::write_file(data("Missing/x.txt"), "installed");
    test::write_file(cwd("Missing/x.txt"), "cwd");

    EXPECT_EQ(nxq_fopen("Missing\\x.txt", "w"), nullptr);
    EXPECT_EQ(nxq_open("Missing/x.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600), -1);
    EXPECT_EQ(test::read_file(data("Missing/x.txt")), "installed");
    EXPECT_EQ(test::read_file(cwd("Missing/x.txt")), "cwd");
}

TEST_F(Redirection, WithoutPerUserDirectoryWritesFailAndReadsUseTheWorkingDirectory)
{
    nxq_shutdown();
    test::write_file(cwd("x.txt"), "cwd");
    EXPECT_EQ(nxq_fopen("y.txt", "w"), nullptr);
    EXPECT_EQ(nxq_open("y.txt", O_WRONLY | O_CREAT, 0600), -1);
    EXPECT_FALSE(test::file_exists(cwd("y.txt")));
    EXPECT_EQ(read_with_fopen("x.txt"), "cwd");
    EXPECT_EQ(read_with_open("x.txt"), "cwd");
}

bool write_text(FILE* file, void* context)
{
    return std::fputs(static_cast<const char*>(context), file) >= 0;
}

bool write_then_give_up(FILE* file, void*)
{
    std::fputs("half", file);
    return false;
}

TEST_F(Redirection, ReplaceUserFileReplacesWholeOrNotAtAll)
{
    test::make_dirs(user("Common"));
    test::write_file(user("Common/settings.txt"), "old");

    EXPECT_FALSE(nxq_replace_user_file("Common\\settings.txt", write_then_give_up, nullptr));
    EXPECT_EQ(test::read_file(user("Common/settings.txt")), "old");
    EXPECT_EQ(directory_entries(user("Common")), std::vector<std::string>{"settings.txt"});

    char text[] = "new";
    EXPECT_TRUE(nxq_replace_user_file("Common\\settings.txt", write_text, text));
    EXPECT_EQ(test::read_file(user("Common/settings.txt")), "new");
    EXPECT_EQ(directory_entries(user("Common")), std::vector<std::string>{"settings.txt"});

    EXPECT_FALSE(nxq_replace_user_file("Missing/settings.txt", write_text, text));
    nxq_shutdown();
    EXPECT_FALSE(nxq_replace_user_file("Common/settings.txt", write_text, text));
}

// A power cut after the rename may bring the old file back unless the
// directory's new entry reached the disk: the folder is synced once the
// new content stands under the file's name.
TEST_F(Redirection, ReplaceUserFileSyncsTheFolderAfterTheRename)
{
    struct Case {
        const char* name;
        std::string folder;
    };
    test::make_dirs(user("Common"));
    const Case cases[] = {{"Common\\settings.txt", user("Common")}, {"settings.txt", dirs.user()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = c.folder + "/settings.txt";
        test::write_file(path, "old");
        sync_records.clear();
        sync_watched = path;
        char text[] = "new";
        const bool replaced = nxq_replace_user_file(c.name, write_text, text);
        sync_watched.clear();
        ASSERT_TRUE(replaced);

        ASSERT_EQ(sync_records.size(), 2u) << "the file, then its folder";
        EXPECT_FALSE(sync_records[0].directory);
        EXPECT_TRUE(sync_records[1].directory);
        char folder[PATH_MAX];
        ASSERT_NE(realpath(c.folder.c_str(), folder), nullptr);
        EXPECT_EQ(sync_records[1].path, folder);
        EXPECT_EQ(sync_records[1].watched_content, "new") << "the folder is synced after the rename";
    }
}

// What a write killed before its rename leaves, told apart from everything
// else a player's folders may hold.
TEST_F(Redirection, UnfinishedWritesOfTheNamedFilesAreRemovedAndNothingElse)
{
    enum Kind { file, link, folder, pipe };
    enum Age { old, fresh, ahead };
    struct Entry {
        const char* path;   // below the per-user directory
        Kind kind;
        Age age;
        bool removed;
        const char* why;
    };
    const Entry entries[] = {
        {"display_settings.txt.quellarios-tmp-a1B2c3", file, old, true, "ours, in the per-user folder itself"},
        {"Common/Options.txt.quellarios-tmp-Zz09Qx", file, old, true, "ours, in its own folder"},
        {"Savegames/quellarios.sav.quellarios-tmp-XXXXXX", file, old, true, "six of mkstemp's letters"},
        {"Common/Bindings.txt.quellarios-tmp-backup", file, ahead, true, "changed an hour ahead: no write in progress"},
        {"Common/Options.txt.quellarios-tmp-n0W0x0", file, fresh, false,
         "changed a moment ago: maybe another copy's write"},
        {"Common/Options.txt.quellarios-tmp-a1B2c", file, old, false, "five characters"},
        {"Common/Options.txt.quellarios-tmp-a1B2c3d", file, old, false, "seven characters"},
        {"Common/Options.txt.quellarios-tmp-a1B2_3", file, old, false, "a character mkstemp never uses"},
        {"Common/Options.txt.quellarios-tmp-a1B\xc3\xa9" "3", file, old, false, "a letter outside ASCII"},
        {"Common/Options.txtquellarios-tmp-a1B2c3", file, old, false, "no dot"},
        {"Common/options.txt.quellarios-tmp-a1B2c3", file, old, false, "another spelling of our name"},
        {"Common/Other.txt.quellarios-tmp-a1B2c3", file, old, false, "not one of the named files"},
        {"Savegames/Options.txt.quellarios-tmp-a1B2c3", file, old, false, "a named file's name in another folder"},
        {"Options.txt.quellarios-tmp-a1B2c3", file, old, false, "a named file's name one folder up"},
        {"Common/Options.txt.quellarios-tmp-L1nk00", link, old, false, "a link"},
        {"Common/Options.txt.quellarios-tmp-D1r000", folder, old, false, "a folder"},
        {"Common/Options.txt.quellarios-tmp-P1pe00", pipe, old, false, "a pipe"},
        {"Common/Options.txt", file, old, false, "the file itself"},
        {"Common/Options.txt.damaged", file, old, false, "the damaged copy kept aside"},
        // What older versions left: "<name>." and mkstemp's six characters.
        // Only those no person would type go; a player's copies stay.
        {"Common/Options.txt.a1B2c3", file, old, true, "an older version's: six runs"},
        {"Savegames/quellarios.sav.9zQ4kk", file, old, true, "an older version's: five runs"},
        {"Common/Bindings.txt.x7Yq3P", file, old, true, "an older version's: five runs, a capital's run ended"},
        {"Common/Options.txt.b7W1w0", file, fresh, false, "an older version's, changed a moment ago"},
        {"Common/Options.txt.backup", file, old, false, "a player's copy: a word"},
        {"Common/Options.txt.BACKUP", file, old, false, "a player's copy: a word in capitals"},
        {"Savegames/quellarios.sav.backup", file, old, false, "a player's copy of the save"},
        {"Common/highscores.bin.before", file, old, false, "a player's copy of the tables"},
        {"Savegames/quellarios.sav.oldest", file, old, false, "a player's copy: six letters"},
        {"Savegames/quellarios.sav.June12", file, old, false, "a player's copy: a word and a number"},
        {"Savegames/quellarios.sav.2ndTry", file, old, false, "a player's copy: three runs"},
        {"Savegames/quellarios.sav.Rev2b3", file, old, false, "a player's copy: four runs"},
        {"Savegames/quellarios.sav.v2Copy", file, old, false, "a player's copy: a letter, a digit and a word"},
        {"Savegames/quellarios.sav.123456", file, old, false, "a player's copy: a number"},
        {"Common/Options.txt.aBcDeF", file, old, false, "letters alone, however mixed"},
        {"Common/Options.txt.a1B2c", file, old, false, "an older version's pattern, five characters"},
        {"Common/Options.txt.a1B2_3", file, old, false, "an older version's pattern, a character mkstemp never uses"},
        {"Common/Options.txt.L1nK0q", link, old, false, "an older version's pattern, a link"},
    };
    test::make_dirs(user("Common"));
    test::make_dirs(user("Savegames"));
    test::make_dirs(data("Common"));
    // Our pattern, but in another folder.
    const std::string link_target = data("Common/Options.txt.quellarios-tmp-a1B2c3");
    test::write_file(link_target, "data");
    const time_t now = time(nullptr);
    for (const Entry& e : entries) {
        const std::string path = user(e.path);
        switch (e.kind) {
        case file: test::write_file(path, e.path); break;
        case link: ASSERT_EQ(symlink(link_target.c_str(), path.c_str()), 0) << e.path; break;
        case folder: test::make_dirs(path); break;
        case pipe: ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << e.path; break;
        }
        const time_t when = e.age == fresh ? now : e.age == ahead ? now + 3600 : now - 3600;
        const timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << e.path;
    }
    const timespec long_ago[2] = {{now - 3600, 0}, {now - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, link_target.c_str(), long_ago, 0), 0);

    std::vector<std::string> removed = nxq_remove_unfinished_writes({"display_settings.txt", "Common\\Options.txt",
                                                                     "Common\\Bindings.txt", "Common\\highscores.bin",
                                                                     "Savegames\\quellarios.sav"});

    std::vector<std::string> expected;
    for (const Entry& e : entries) {
        SCOPED_TRACE(std::string(e.path) + ": " + e.why);
        struct stat status;
        EXPECT_EQ(lstat(user(e.path).c_str(), &status) != 0, e.removed);
        if (e.removed)
            expected.push_back(e.path);
    }
    EXPECT_EQ(test::read_file(link_target), "data") << "what a link points to stays";
    std::sort(removed.begin(), removed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(removed, expected) << "the removed names, for the log";

    nxq_shutdown();
    EXPECT_TRUE(nxq_remove_unfinished_writes({"Common/Options.txt"}).empty()) << "no per-user directory yet";
}

// A file set aside never takes the place of anything of the name it gets,
// an earlier copy least of all: each goes under the first free name,
// whichever way the file system lets it move.
TEST_F(Redirection, SetAsideKeepsEveryCopyUnderTheFirstFreeName)
{
    for (bool unsupported : {false, true}) {
        SCOPED_TRACE(unsupported ? "no refusing rename: a hard link, or look then rename" : "a refusing rename");
        const std::string folder = user(unsupported ? "fallback" : "native");
        test::make_dirs(folder);
        const std::string path = folder + "/Options.txt";
        test::write_file(path + ".damaged.1", "taken");
        ASSERT_EQ(symlink("nowhere", (path + ".damaged.3").c_str()), 0);
        test::make_dirs(path + ".damaged.5");  // empty: a plain rename of a directory replaces it
        struct Step {
            const char* what;
            bool directory;
            const char* given;  // the suffix it gets
        };
        const Step steps[] = {
            {"first", false, ".damaged"},   {"second", false, ".damaged.2"},
            {"third", false, ".damaged.4"}, {"fourth", true, ".damaged.6"},
        };
        renameat2_unsupported = unsupported;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            if (step.directory) {
                test::make_dirs(path);
                test::write_file(path + "/inside", step.what);
            } else {
                test::write_file(path, step.what);
            }
            std::string error;
            EXPECT_EQ(nxq_set_aside_file(path, &error), path + step.given) << error;
            EXPECT_FALSE(test::file_exists(path));
        }
        std::string error;
        EXPECT_EQ(nxq_set_aside_file(path, &error), "");
        EXPECT_EQ(error, "No such file or directory");

        for (int copy = 7; copy < 100; ++copy)
            test::write_file(path + ".damaged." + std::to_string(copy), "taken");
        test::write_file(path, "last");
        EXPECT_EQ(nxq_set_aside_file(path, &error), "");
        EXPECT_EQ(error, "every name up to Options.txt.damaged.99 is taken");
        renameat2_unsupported = false;

        EXPECT_EQ(test::read_file(path), "last");
        EXPECT_EQ(test::read_file(path + ".damaged"), "first");
        EXPECT_EQ(test::read_file(path + ".damaged.1"), "taken");
        EXPECT_EQ(test::read_file(path + ".damaged.2"), "second");
        char target[16] = {};
        EXPECT_EQ(readlink((path + ".damaged.3").c_str(), target, sizeof target - 1), 7);
        EXPECT_STREQ(target, "nowhere");
        EXPECT_EQ(test::read_file(path + ".damaged.4"), "third");
        EXPECT_TRUE(directory_entries(path + ".damaged.5").empty());
        EXPECT_EQ(test::read_file(path + ".damaged.6/inside"), "fourth");
        EXPECT_FALSE(test::file_exists(path + ".damaged.100"));
    }
}

// A player's file that could be neither read nor moved aside is kept from
// every write of the run, whatever separators name it; the next start
// looks again.
TEST_F(Redirection, KeptUserFileIsNeverReplacedUntilTheNextStart)
{
    test::make_dirs(user("Common"));
    test::write_file(user("Common/Options.txt"), "the player's");
    char text[] = "defaults";
    nxq_keep_user_file("Common\\Options.txt");
    EXPECT_TRUE(nxq_user_file_kept("Common/Options.txt"));
    EXPECT_FALSE(nxq_user_file_kept("Common/Bindings.txt"));
    EXPECT_FALSE(nxq_replace_user_file("Common/Options.txt", write_text, text));
    EXPECT_FALSE(nxq_replace_user_file("Common\\Options.txt", write_text, text));
    EXPECT_EQ(test::read_file(user("Common/Options.txt")), "the player's");
    EXPECT_EQ(directory_entries(user("Common")), std::vector<std::string>{"Options.txt"});
    EXPECT_TRUE(nxq_replace_user_file("Common\\Bindings.txt", write_text, text));

    ASSERT_TRUE(nxq_init("quellarios", "quellarios_zare", nullptr, "QUELLARIOSDEMO_DATA", nullptr));
    EXPECT_FALSE(nxq_user_file_kept("Common/Options.txt"));
    EXPECT_TRUE(nxq_replace_user_file("Common\\Options.txt", write_text, text));
    EXPECT_EQ(test::read_file(user("Common/Options.txt")), "defaults");
}

void replace_beyond_file_size_limit(void* context)
{
    // The limit makes the writes fail part-way, as a full disk would.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{64, 64};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string big(100000, 'x');
    bool replaced = nxq_replace_user_file(static_cast<const char*>(context), write_text, big.data());
    _exit(replaced ? 1 : 0);
}

TEST_F(Redirection, ReplaceUserFileReportsAFailedWriteAndKeepsTheOldFile)
{
    test::write_file(user("settings.txt"), "old");
    char name[] = "settings.txt";
    test::ProcessResult result = test::run_in_child(replace_beyond_file_size_limit, name);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << "the replacement was reported as done";
    EXPECT_EQ(test::read_file(user("settings.txt")), "old");
    EXPECT_EQ(directory_entries(dirs.user()), std::vector<std::string>{"settings.txt"});
}

// The kind of what stands at path (links not followed): S_IFREG, S_IFIFO, ...; 0 when missing.
unsigned node_type(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0 ? unsigned(status.st_mode & S_IFMT) : 0u;
}

// A player who keeps a file in another folder (a synced one) and links it
// back: a save writes the file the link names, through every link of a
// chain and relative to each link's own folder, syncs that file's folder,
// and leaves each link as it was. Where the file can't be reached the save
// fails and the links stay.
TEST_F(Redirection, ReplaceUserFileWritesWhereTheLinkLeadsAndKeepsTheLink)
{
    struct Link {
        const char* path;    // below the home
        const char* target;  // as the link holds it
    };
    struct Case {
        const char* name;
        std::vector<Link> links;  // the first is the per-user file
        const char* file;         // below the home: where the text must land; null: nowhere
    };
    const std::string save = ".nxq/quellarios_zare/Savegames/quellarios.sav";
    const std::string home = dirs.home();
    const Case cases[] = {
        {"an absolute link", {{save.c_str(), nullptr}}, "synced/pilots.sav"},
        {"a relative link", {{save.c_str(), "../../../synced/pilots.sav"}}, "synced/pilots.sav"},
        {"a chain of links, the second relative to its own folder",
         {{save.c_str(), nullptr}, {"links/step.sav", "../synced/pilots.sav"}},
         "synced/pilots.sav"},
        {"a link to a file not yet there, in a folder that is", {{save.c_str(), nullptr}}, "synced/new.sav"},
        {"a link into a folder that is missing", {{save.c_str(), nullptr}}, nullptr},
        {"a link that leads to itself", {{save.c_str(), "quellarios.sav"}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(home + "/synced");
        std::filesystem::remove_all(home + "/links");
        std::filesystem::remove_all(user("Savegames"));
        test::make_dirs(home + "/synced");
        test::make_dirs(home + "/links");
        test::make_dirs(user("Savegames"));
        test::write_file(home + "/synced/pilots.sav", "old");
        // Each link leads to the next; the last to the case's file, or a missing folder.
        std::vector<std::string> shapes;
        for (std::size_t i = 0; i < c.links.size(); ++i) {
            const std::string next = i + 1 < c.links.size() ? home + "/" + c.links[i + 1].path
                                     : c.file                ? home + "/" + c.file
                                                             : home + "/unmounted/pilots.sav";
            const std::string held = c.links[i].target ? c.links[i].target : next;
            const std::string link = home + "/" + c.links[i].path;
            ASSERT_EQ(symlink(held.c_str(), link.c_str()), 0) << link;
            shapes.push_back(test::describe_node(link));
        }
        sync_records.clear();
        sync_watched = c.file ? home + "/" + c.file : std::string();
        char text[] = "new";
        errno = 0;
        const bool replaced = nxq_replace_user_file("Savegames\\quellarios.sav", write_text, text);
        const int error = errno;
        sync_watched.clear();

        for (std::size_t i = 0; i < c.links.size(); ++i)
            EXPECT_EQ(test::describe_node(home + "/" + c.links[i].path), shapes[i]) << "the link stays";
        EXPECT_EQ(directory_entries(user("Savegames")), std::vector<std::string>{"quellarios.sav"});
        EXPECT_EQ(directory_entries(home + "/links").size(), c.links.size() > 1 ? 1u : 0u);
        if (!c.file) {
            EXPECT_FALSE(replaced);
            EXPECT_NE(error, 0) << "a failure gives the system's reason";
            EXPECT_EQ(test::read_file(home + "/synced/pilots.sav"), "old");
            EXPECT_EQ(directory_entries(home + "/synced"), std::vector<std::string>{"pilots.sav"});
            EXPECT_FALSE(test::file_exists(home + "/unmounted"));
            continue;
        }
        EXPECT_TRUE(replaced) << std::strerror(error);
        const std::string file = home + "/" + c.file;
        EXPECT_EQ(test::read_file(file), "new");
        std::vector<std::string> expected = {"pilots.sav"};
        if (std::string(c.file) != "synced/pilots.sav")
            expected.push_back(file.substr(file.rfind('/') + 1));
        std::sort(expected.begin(), expected.end());
        std::vector<std::string> entries = directory_entries(home + "/synced");
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(entries, expected) << "no temporary file left beside it";
        ASSERT_EQ(sync_records.size(), 2u) << "the file, then its folder";
        char folder[PATH_MAX];
        ASSERT_NE(realpath((home + "/synced").c_str(), folder), nullptr);
        EXPECT_EQ(sync_records[1].path, folder) << "the folder of the file written is synced";
        EXPECT_EQ(sync_records[1].watched_content, "new");
    }
}

// A linked file that can't be read is set aside where it lies, so that the
// player's link keeps leading to the place the next save writes; a link
// that leads to what is no file of the player's (a device, itself) goes
// aside itself as before, and one into a missing folder stays: nothing is
// there to keep, and the link is the player's.
TEST_F(Redirection, SetAsideOfALinkedFileSetsAsideTheFileAndKeepsTheLink)
{
    const std::string home = dirs.home();
    test::make_dirs(home + "/synced");
    test::make_dirs(user("Common"));
    const std::string path = user("Common/Options.txt");

    test::write_file(home + "/synced/options.txt", "damaged");
    ASSERT_EQ(symlink("../../../synced/options.txt", path.c_str()), 0);
    std::string error;
    EXPECT_EQ(nxq_set_aside_file(path, &error), home + "/synced/options.txt.damaged") << error;
    EXPECT_EQ(test::describe_node(path), "link to ../../../synced/options.txt");
    EXPECT_EQ(test::read_file(home + "/synced/options.txt.damaged"), "damaged");
    EXPECT_FALSE(test::file_exists(home + "/synced/options.txt"));
    EXPECT_FALSE(test::file_exists(path + ".damaged"));

    // The next damaged copy goes under the next free name, there too.
    test::write_file(home + "/synced/options.txt", "damaged again");
    EXPECT_EQ(nxq_set_aside_file(path, &error), home + "/synced/options.txt.damaged.1") << error;
    EXPECT_EQ(test::describe_node(path), "link to ../../../synced/options.txt");

    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", path.c_str()), 0);
    EXPECT_EQ(nxq_set_aside_file(path, &error), path + ".damaged") << error;
    EXPECT_EQ(test::describe_node(path + ".damaged"), "link to /dev/null") << "the link itself is set aside";
    EXPECT_TRUE(S_ISCHR(node_type("/dev/null")));

    const std::string missing = home + "/unmounted/options.txt";
    ASSERT_EQ(symlink(missing.c_str(), path.c_str()), 0);
    error.clear();
    EXPECT_EQ(nxq_set_aside_file(path, &error), "");
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    EXPECT_EQ(test::describe_node(path), "link to " + missing);
    EXPECT_FALSE(test::file_exists(path + ".damaged.1"));
}

// A write through a link that was killed before its rename leaves its
// temporary file beside the linked file, in a folder that is not the
// game's: the start looks there too, for that file's temporary names of
// this version alone (older versions never wrote through a link), and
// removes only those, as in the per-user folder.
TEST_F(Redirection, UnfinishedWritesBesideALinkedFileAreRemovedAndNothingElse)
{
    const std::string home = dirs.home();
    const std::string synced = home + "/synced";
    test::make_dirs(synced);
    test::make_dirs(user("Savegames"));
    test::write_file(synced + "/pilots.sav", "pilots");
    ASSERT_EQ(symlink("../../../synced/pilots.sav", user("Savegames/quellarios.sav").c_str()), 0);
    struct Entry {
        const char* name;  // in the synced folder
        bool old;
        bool removed;
        const char* why;
    };
    const Entry entries[] = {
        {"pilots.sav.quellarios-tmp-a1B2c3", true, true, "ours, beside the linked file"},
        {"pilots.sav.quellarios-tmp-n0W0x0", false, false, "changed a moment ago: maybe a write in progress"},
        {"pilots.sav.a1B2c3", true, false, "an older version's form: never made here"},
        {"quellarios.sav.quellarios-tmp-a1B2c3", true, false, "the link's name, not the file's"},
        {"other.sav.quellarios-tmp-a1B2c3", true, false, "another file's"},
        {"pilots.sav.backup", true, false, "the player's copy"},
    };
    const time_t now = time(nullptr);
    for (const Entry& e : entries) {
        const std::string path = synced + "/" + e.name;
        test::write_file(path, e.name);
        const time_t when = e.old ? now - 3600 : now;
        const timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << e.name;
    }
    const std::vector<std::string> removed = nxq_remove_unfinished_writes({"Savegames\\quellarios.sav"});
    for (const Entry& e : entries) {
        SCOPED_TRACE(std::string(e.name) + ": " + e.why);
        EXPECT_EQ(test::file_exists(synced + "/" + e.name), !e.removed);
    }
    EXPECT_EQ(test::read_file(synced + "/pilots.sav"), "pilots");
    EXPECT_EQ(test::describe_node(user("Savegames/quellarios.sav")), "link to ../../../synced/pilots.sav");
    EXPECT_EQ(removed, std::vector<std::string>{synced + "/pilots.sav.quellarios-tmp-a1B2c3"})
        << "a file outside the per-user folder is named whole, for the log";
}

void open_log_for_writing(void* context)
{
    // Without a reader the open of a pipe for writing would wait for ever.
    alarm(10);
    const char* mode = static_cast<const char*>(context);
    FILE* file = nxq_fopen("log.txt", mode);
    std::printf("%s|%s", file ? "opened" : "refused", nxq_open_failure().c_str());
    std::fflush(stdout);
    _exit(0);
}

// A writing open never waits on a pipe, nor writes into one or a device:
// what stands in a file's place that is no regular file is refused, as
// reading opens refuse it, and the reason names its kind.
TEST_F(Redirection, WritingOpensRefuseWhatIsNoRegularFileWithoutWaiting)
{
    struct Case {
        const char* name;
        void (*make)(const std::string& path);
        const char* reason;
    };
    const Case cases[] = {
        {"a pipe", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
         "a pipe, not a regular file"},
        {"a link to a device", [](const std::string& path) { ASSERT_EQ(symlink("/dev/null", path.c_str()), 0); },
         "a device, not a regular file"},
        {"a directory", [](const std::string& path) { test::make_dirs(path); }, "a directory, not a regular file"},
    };
    for (const Case& c : cases) {
        for (const char* mode : {"w", "a"}) {
            SCOPED_TRACE(std::string(c.name) + ", mode " + mode);
            const std::string path = user("log.txt");
            std::filesystem::remove_all(path);
            c.make(path);
            const unsigned before = node_type(path);
            char mode_text[4] = {};
            std::strncpy(mode_text, mode, sizeof mode_text - 1);
            const test::ProcessResult result = test::run_in_child(open_log_for_writing, mode_text);
            ASSERT_TRUE(result.exited) << "the open waited: signal " << result.signal;
            EXPECT_EQ(result.out, std::string("refused|") + c.reason);
            EXPECT_EQ(node_type(path), before) << "what stands there stays";
        }
    }
    std::filesystem::remove_all(user("log.txt"));
    FILE* file = nxq_fopen("log.txt", "w");
    ASSERT_NE(file, nullptr) << "a regular file is opened";
    EXPECT_GE(std::fputs("line\n", file), 0);
    std::fclose(file);
    EXPECT_EQ(test::read_file(user("log.txt")), "line\n");
}

}  // namespace

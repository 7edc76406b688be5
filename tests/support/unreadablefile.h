#pragma once
// A player's file that is there but can't be read, put in place of a
// per-user file: a directory, a link to a device, a file that can't be
// opened. And what stands at a path, described so that a test can tell
// whether the game kept it, moved it or wrote over it.

#include "support/testsupport.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <dirent.h>

namespace test {

enum class Unreadable {
    directory,    // a directory holding a file
    zero_device,  // a link to /dev/zero, which reads without end
    null_device,  // a link to /dev/null
    unopenable,   // a file that exists but can't be opened
};

// What a game names as the reason for that kind.
inline std::string unreadable_reason(Unreadable kind)
{
    switch (kind) {
    case Unreadable::directory:
        return "a directory";
    case Unreadable::zero_device:
    case Unreadable::null_device:
        return "a link to a device";
    case Unreadable::unopenable:
        // Permissions don't stop root (the tests often run as root), a link
        // that leads to itself stops everyone: the same "exists, but no
        // open succeeds" to the game.
        return ::geteuid() == 0 ? "Too many levels of symbolic links" : "Permission denied";
    }
    return std::string();
}

// Puts the kind at path, which must be free.
inline void make_unreadable(const std::string& path, Unreadable kind)
{
    switch (kind) {
    case Unreadable::directory:
        make_dirs(path);
        write_file(path + "/notes.txt", "the player's own notes\n");
        break;
    case Unreadable::zero_device:
        ::symlink("/dev/zero", path.c_str());
        break;
    case Unreadable::null_device:
        ::symlink("/dev/null", path.c_str());
        break;
    case Unreadable::unopenable:
        if (::geteuid() == 0) {
            const std::string name = path.substr(path.rfind('/') + 1);
            ::symlink(name.c_str(), path.c_str());
        } else {
            write_file(path, "the player's settings\n", 0000);
        }
        break;
    }
}

// What stands at path, links not followed: "missing", "link to <target>",
// "directory {<entry>: <description>, ...}", or "file <mode> <content>"
// (a file the test can't read shows its size instead).
inline std::string describe_node(const std::string& path)
{
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0)
        return "missing";
    if (S_ISLNK(status.st_mode)) {
        std::string target(4096, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        target.resize(length < 0 ? 0 : std::size_t(length));
        return "link to " + target;
    }
    if (S_ISDIR(status.st_mode)) {
        std::vector<std::string> names;
        if (DIR* directory = ::opendir(path.c_str())) {
            while (dirent* entry = ::readdir(directory))
                if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                    names.push_back(entry->d_name);
            ::closedir(directory);
        }
        std::sort(names.begin(), names.end());
        std::string text = "directory {";
        for (const std::string& name : names)
            text += name + ": " + describe_node(path + "/" + name) + ", ";
        return text + "}";
    }
    const std::string mode = std::to_string(status.st_mode & 07777);
    if (::access(path.c_str(), R_OK) != 0)
        return "file " + mode + " of " + std::to_string(status.st_size) + " bytes";
    return "file " + mode + " " + read_file(path);
}

// Something under every name a file is set aside as (a directory holding
// an older copy at path + ".damaged", files at ".damaged.1" to
// ".damaged.99"): the game finds no free name, so it must keep the file
// where it is and not write that name.
inline void block_set_aside(const std::string& path)
{
    make_dirs(path + ".damaged");
    write_file(path + ".damaged/older.txt", "an older copy the player keeps\n");
    for (int copy = 1; copy < 100; ++copy)
        write_file(path + ".damaged." + std::to_string(copy), "an older copy\n");
}

}  // namespace test

#pragma once
// Things that can stand in a settings file's place and can't be read whole
// as one: made at a path, and described so that a test can tell whether
// anything touched them.

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace test {

enum class DamagedForm {
    link_to_dev_zero,  // endless bytes, no newline
    huge_valid_lines,  // tens of megabytes of well-formed lines
    directory,
    fifo,              // opening it for reading waits for a writer
    symlink_loop,      // exists, but no open succeeds, also for root
    nul_bytes,         // valid lines, then zeros (a file cut short by a crash)
    no_permission,     // mode 000: stops reads only when not running as root
};

struct DamagedCase {
    const char* name;
    DamagedForm form;
    const char* reason;  // part of the reader's reason
};

inline constexpr std::size_t huge_file_bytes = 2u << 20;

// The forms, each with the words of the reason the display settings give.
// Without the permission case when running as root (said on the output).
inline std::vector<DamagedCase> damaged_cases()
{
    std::vector<DamagedCase> cases = {
        {"link to /dev/zero", DamagedForm::link_to_dev_zero, "is not a regular file"},
        {"huge file of valid lines", DamagedForm::huge_valid_lines, "is larger than 16384 bytes"},
        {"directory", DamagedForm::directory, "is a directory"},
        {"fifo", DamagedForm::fifo, "is not a regular file"},
        {"symbolic link loop", DamagedForm::symlink_loop, "could not be opened (Too many levels of symbolic links)"},
        {"NUL bytes", DamagedForm::nul_bytes, "holds NUL bytes"},
    };
    if (geteuid() != 0)
        cases.push_back({"no read permission", DamagedForm::no_permission, "could not be opened (Permission denied)"});
    else
        std::cout << "[   NOTE   ] running as root, where permissions don't stop reads: the symbolic link loop "
                     "stands for a file that exists but can't be opened\n";
    return cases;
}

inline void make_damaged(const std::string& path, DamagedForm form)
{
    const std::string lines = "[Video]\nWidth=800\nHeight=600\nFullscreen=0\n";
    switch (form) {
    case DamagedForm::link_to_dev_zero:
        if (symlink("/dev/zero", path.c_str()) != 0)
            throw std::runtime_error("symlink: " + std::string(std::strerror(errno)));
        return;
    case DamagedForm::huge_valid_lines: {
        std::string text;
        text.reserve(huge_file_bytes + lines.size());
        while (text.size() < huge_file_bytes)
            text += lines;
        write_file(path, text);
        return;
    }
    case DamagedForm::directory:
        make_dirs(path);
        write_file(path + "/inside", "kept\n");
        return;
    case DamagedForm::fifo:
        if (mkfifo(path.c_str(), 0600) != 0)
            throw std::runtime_error("mkfifo: " + std::string(std::strerror(errno)));
        return;
    case DamagedForm::symlink_loop:
        if (symlink(path.c_str(), path.c_str()) != 0)
            throw std::runtime_error("symlink: " + std::string(std::strerror(errno)));
        return;
    case DamagedForm::nul_bytes:
        write_file(path, lines + std::string(4096, '\0'));
        return;
    case DamagedForm::no_permission:
        write_file(path, lines, 0000);
        chmod(path.c_str(), 0000);
        return;
    }
}

// What stands at a path, without following a link: its kind, and the
// target, the bytes or the entries with their bytes.
inline std::string describe(const std::string& path)
{
    struct stat status;
    if (lstat(path.c_str(), &status) != 0)
        return "nothing";
    const std::string mode = " mode " + std::to_string(status.st_mode & 07777);
    if (S_ISLNK(status.st_mode)) {
        char target[4096];
        ssize_t length = readlink(path.c_str(), target, sizeof target);
        return "link to " + std::string(target, length > 0 ? std::size_t(length) : 0);
    }
    if (S_ISFIFO(status.st_mode))
        return "fifo" + mode;
    if (S_ISDIR(status.st_mode)) {
        std::vector<std::string> entries;
        for (const auto& entry : std::filesystem::directory_iterator(path))
            entries.push_back(entry.path().filename().string() + ": " + describe(entry.path().string()));
        std::sort(entries.begin(), entries.end());
        std::string text = "directory" + mode + " {";
        for (const std::string& entry : entries)
            text += entry + "; ";
        return text + "}";
    }
    if (S_ISREG(status.st_mode)) {
        // Read even when the mode forbids it: the test may run as root, and
        // otherwise the bytes are compared by their size.
        if (access(path.c_str(), R_OK) != 0)
            return "file" + mode + " of " + std::to_string(status.st_size) + " bytes";
        return "file" + mode + ": " + read_file(path);
    }
    return "other";
}

// The description, cut for a failure message.
inline std::string shown(const std::string& description)
{
    return description.size() > 200 ? description.substr(0, 200) + "..." : description;
}

}  // namespace test

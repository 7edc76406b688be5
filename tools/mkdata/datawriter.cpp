/*
 * Implements DataWriter with POSIX directory calls and C stdio. Each path is the root joined to a
 * relative name. Directories are created one prefix at a time. File contents go to a ".tmp"
 * sibling that is then renamed over the target. Every failure becomes an MkdataError through fail,
 * which appends the system's text for the error code it was given.
 */
#include "tools/mkdata/datawriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <utility>

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& path, int error)
{
    throw MkdataError("cannot " + what + " " + path + ": " + std::strerror(error));
}

// mkdir -p: each missing component in turn; an existing directory is fine.
void make_directories(const std::string& path)
{
    // The search starts at index 1 so that an absolute path's leading '/' yields no empty prefix;
    // the last pass, with npos, takes the whole path. For "out/a/b" the prefixes are "out",
    // "out/a" and "out/a/b".
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (!prefix.empty() && mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST)
            fail("create directory", prefix, errno);
        if (slash == std::string::npos)
            break;
    }
    // EEXIST is also returned when a plain file has that name, so the final stat confirms the path
    // is a directory.
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        fail("create directory", path, errno);
    if (!S_ISDIR(st.st_mode))
        fail("create directory", path, ENOTDIR);
}

}  // namespace

DataWriter::DataWriter(std::string root) : _root(std::move(root))
{
    // Strips trailing slashes but keeps a lone "/".
    while (_root.size() > 1 && _root.back() == '/')
        _root.pop_back();
    if (_root.empty())
        throw MkdataError("the output directory name is empty");
    make_directories(_root);
}

void DataWriter::make_dir(const std::string& name) const
{
    make_directories(path(name));
}

void DataWriter::write_text(const std::string& name, const std::string& text, LineEnds ends) const
{
    if (ends == LineEnds::LF) {
        write_bytes(name, text);
        return;
    }
    std::string converted;
    converted.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n')
            converted += '\r';
        converted += c;
    }
    write_bytes(name, converted);
}

void DataWriter::write_bytes(const std::string& name, const std::string& bytes) const
{
    const std::string target = path(name);
    const std::string temporary = target + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        fail("write", temporary, errno);
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // errno is saved before fclose can change it; a close failure replaces the error only when the
    // write itself succeeded.
    int error = errno;
    if (std::fclose(file) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        std::remove(temporary.c_str());
        fail("write", temporary, error);
    }
    // rename replaces an existing target in one step; if it fails, the temporary file is removed
    // before throwing.
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        error = errno;
        std::remove(temporary.c_str());
        fail("replace", target, error);
    }
}

#pragma once
// Writes files and directories below the sample data directory.
//
// Names are relative to the root, with '/' between directories, and lower
// case: the game's readers try a name as given and then lower-cased, and the
// data-directory probe asks for "common" in lower case. Every failure throws
// MkdataError naming the path and the system's reason.

#include <stdexcept>
#include <string>

class MkdataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class DataWriter {
public:
    enum class LineEnds { LF, CRLF };

    // Makes the root directory (and its parents) when missing.
    explicit DataWriter(std::string root);

    const std::string& root() const { return _root; }
    std::string path(const std::string& name) const { return _root + "/" + name; }

    // Makes the directory and its missing parents below the root.
    void make_dir(const std::string& name) const;

    // Writes text whose lines end in '\n', converted to the given line ends.
    void write_text(const std::string& name, const std::string& text, LineEnds ends) const;

    // Writes the bytes as they are: to a temporary file beside the target,
    // which replaces the target only once every byte was written, so an
    // interrupted run never leaves a half-written file under the real name.
    void write_bytes(const std::string& name, const std::string& bytes) const;

private:
    std::string _root;
};

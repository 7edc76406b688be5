/*
 * Serves named byte buffers held in memory through the ArchiveLocator interface. add stores a copy
 * of a string's bytes under a name and replaces any earlier entry. exists and find look names up
 * in files, and set_path is ignored.
 */
#pragma once
// An ArchiveLocator over files held in memory, for image-reader tests.

#include "vectorstore.h"

#include "vexlor/archivelocator.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace test {

class MemoryLocator : public vlx::ArchiveLocator {
public:
    void add(const std::string& name, const std::string& bytes)
    {
        files[name] = std::vector<unsigned char>(bytes.begin(), bytes.end());
    }

    bool exists(const std::string& name) override { return files.count(name) != 0; }
    std::unique_ptr<vlx::Archive> find(const std::string& name) override
    {
        auto file = files.find(name);
        if (file == files.end())
            return nullptr;
        // Unknown names give null; a known name gets a reader over the stored bytes, labelled with
        // that name.
        return reader(file->second, name.c_str());
    }
    void set_path(const std::string&) override {}

    std::map<std::string, std::vector<unsigned char>> files;
};

}  // namespace test

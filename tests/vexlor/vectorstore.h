#pragma once
// A DataStore over a byte vector that grows with every write, so that tests
// can save streams to memory and compare bytes.

#include "vexlor/archive.h"
#include "vexlor/datastore.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace test {

class VectorStore : public vlx::DataStore {
public:
    explicit VectorStore(std::vector<unsigned char>* bytes) : _bytes(bytes) {}

    std::int32_t write(std::uint32_t offset, const void* bytes, std::int32_t length) override
    {
        if (length <= 0)
            return 0;
        if (_bytes->size() < std::size_t(offset) + std::size_t(length))
            _bytes->resize(std::size_t(offset) + std::size_t(length));
        std::memcpy(_bytes->data() + offset, bytes, std::size_t(length));
        return length;
    }
    std::int32_t read(std::uint32_t offset, void* destination, std::int32_t length) override
    {
        if (length <= 0 || offset >= _bytes->size())
            return 0;
        auto count = std::min<std::size_t>(std::size_t(length), _bytes->size() - offset);
        std::memcpy(destination, _bytes->data() + offset, count);
        return std::int32_t(count);
    }

private:
    std::vector<unsigned char>* _bytes;  // not owned
};

// A growable archive writing into bytes.
inline std::unique_ptr<vlx::Archive> writer(std::vector<unsigned char>& bytes)
{
    return std::make_unique<vlx::Archive>("memory", new VectorStore(&bytes), 0, 0, true);
}

// A non-growable archive over the bytes as they are.
inline std::unique_ptr<vlx::Archive> reader(std::vector<unsigned char>& bytes, const char* name = "memory")
{
    return std::make_unique<vlx::Archive>(name, new VectorStore(&bytes), 0, std::uint32_t(bytes.size()), false);
}

inline std::vector<unsigned char> bytes_of(const std::string& text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

}  // namespace test

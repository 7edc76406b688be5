#include "quellario/records/recordfile.h"

#include "platform/nxqutils.h"
#include "vexlor/archive.h"
#include "vexlor/datastore.h"
#include "vexlor/platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

namespace {

// A store that grows with every write; what the record writers fill before
// anything touches the disk.
class ByteStore : public vlx::DataStore {
public:
    explicit ByteStore(std::vector<unsigned char>& bytes) : _bytes(bytes) {}

    std::int32_t write(std::uint32_t offset, const void* bytes, std::int32_t length) override
    {
        if (length <= 0)
            return 0;
        std::size_t end = std::size_t(offset) + std::size_t(length);
        if (_bytes.size() < end)
            _bytes.resize(end);
        std::memcpy(_bytes.data() + offset, bytes, std::size_t(length));
        return length;
    }

    std::int32_t read(std::uint32_t offset, void* destination, std::int32_t length) override
    {
        if (length <= 0 || offset >= _bytes.size())
            return 0;
        std::size_t count = std::min(std::size_t(length), _bytes.size() - offset);
        std::memcpy(destination, _bytes.data() + offset, count);
        return std::int32_t(count);
    }

private:
    std::vector<unsigned char>& _bytes;  // owned by the caller
};

bool write_bytes(FILE* file, void* context)
{
    const auto& bytes = *static_cast<const std::vector<unsigned char>*>(context);
    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

}  // namespace

bool replace_record_file(const std::string& name, const std::function<void(vlx::Archive&)>& fill)
{
    std::vector<unsigned char> bytes;
    try {
        vlx::Archive archive(name, new ByteStore(bytes), 0, 0, true);
        fill(archive);
    } catch (const std::exception&) {
        return false;
    }
    return nxq_replace_user_file(name.c_str(), write_bytes, &bytes);
}

bool keep_damaged_record_file(const std::string& name)
{
    std::string path = vlx::user_file_path(name.c_str());
    if (path.empty())
        return false;
    std::string kept = path + ".damaged";
    return std::rename(path.c_str(), kept.c_str()) == 0;
}

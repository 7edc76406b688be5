/*
 * Saves the object database into a string held in memory, through an archive over a store that
 * grows on each write, then passes the whole string to the DataWriter as one file; the engine's
 * failures come back as MkdataError naming the stream.
 */
#include "tools/mkdata/streamwriter.h"

#include "vexlor/archive.h"
#include "vexlor/datastore.h"
#include "vexlor/objectdatabase.h"

#include <cstring>
#include <exception>
#include <vector>

namespace {

// A store that grows with every write, so that a whole stream can be saved
// in memory and then handed to the DataWriter as one file.
class GrowingStore : public vlx::DataStore {
public:
    explicit GrowingStore(std::string* bytes) : _bytes(bytes) {}

    std::int32_t write(std::uint32_t offset, const void* bytes, std::int32_t length) override
    {
        if (length <= 0)
            return 0;
        // Any gap before offset is zero-filled by the resize: writing 4 bytes at offset 10 into 6
        // bytes grows the string to 14, with bytes 6 to 9 zero.
        const std::size_t end = std::size_t(offset) + std::size_t(length);
        if (_bytes->size() < end)
            _bytes->resize(end);
        std::memcpy(_bytes->data() + offset, bytes, std::size_t(length));
        return length;
    }

    std::int32_t read(std::uint32_t offset, void* destination, std::int32_t length) override
    {
        if (length <= 0 || offset >= _bytes->size())
            return 0;
        // A read that runs past the end returns only the bytes held: 8 asked at offset 12 of 14
        // gives 2.
        const std::size_t count = std::min(std::size_t(length), _bytes->size() - offset);
        std::memcpy(destination, _bytes->data() + offset, count);
        return std::int32_t(count);
    }

private:
    std::string* _bytes;  // not owned
};

}  // namespace

void write_object_stream(const DataWriter& writer, const std::string& name, const vlx::ObjectDatabase& objects)
{
    std::string bytes;
    try {
        vlx::Archive archive(name, new GrowingStore(&bytes), 0, 0, true);
        objects.save_content(archive, nullptr);
    } catch (const std::exception& error) {
        throw MkdataError("cannot save " + name + ": " + error.what());
    }
    // Reached only when saving threw nothing.
    writer.write_bytes(name, bytes);
}

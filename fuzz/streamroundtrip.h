#pragma once
// The common body of the object-stream fuzz targets: arbitrary bytes are
// loaded as a stream; a stream that loads is exercised, then must save, load
// again and save to the same bytes.

#include "vexlor/archive.h"
#include "vexlor/datastore.h"
#include "vexlor/objectdatabase.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace fuzz {

inline std::vector<unsigned char> save_stream(const vlx::ObjectDatabase& database, std::size_t capacity)
{
    std::vector<unsigned char> bytes(capacity);
    vlx::Archive archive("saved", new vlx::ResourceDataStore(bytes.data(), std::uint32_t(bytes.size())), 0, 0, true);
    database.save_content(archive, nullptr);
    bytes.resize(archive.size());
    return bytes;
}

inline int load_exercise_and_round_trip(const std::uint8_t* data, std::size_t size,
                                        void (*exercise)(vlx::ObjectDatabase&))
{
    if (size > 0xFFFFFF)
        return 0;
    std::vector<unsigned char> input(data, data + size);
    vlx::ObjectDatabase database;
    try {
        vlx::Archive archive("fuzz", new vlx::ResourceDataStore(input.data(), std::uint32_t(size)), 0,
                             std::uint32_t(size), false);
        database.load_content(archive, nullptr);
    } catch (const std::runtime_error&) {
        return 0;
    }
    if (exercise)
        exercise(database);
    // A saved stream is about as long as what was read, but a line without
    // its CR LF gains two bytes and a loaded path may save more than it read;
    // leave ample room.
    const std::size_t capacity = 2 * size + 64 * database.size() + 1024;
    std::vector<unsigned char> first = save_stream(database, capacity);
    vlx::ObjectDatabase again;
    vlx::Archive archive("first", new vlx::ResourceDataStore(first.data(), std::uint32_t(first.size())), 0,
                         std::uint32_t(first.size()), false);
    again.load_content(archive, nullptr);  // must not throw: an escaping exception aborts the run
    if (save_stream(again, capacity) != first)
        std::abort();
    return 0;
}

}  // namespace fuzz

#pragma once
// Object streams in memory for the scene-graph tests: save a set of objects
// through ObjectDatabase, load bytes back, and build payloads by hand.

#include "vectorstore.h"
#include "vexlor/objectdatabase.h"
#include "vexlor/objectfactory.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace scenetest {

using Bytes = std::vector<unsigned char>;

// Saves the objects (the database takes and deletes them) as one stream.
inline Bytes save_stream(std::initializer_list<vlx::PersistentObject*> objects)
{
    Bytes bytes;
    vlx::ObjectDatabase database;
    for (vlx::PersistentObject* object : objects)
        database.append(object);
    database.save_content(*test::writer(bytes), nullptr);
    return bytes;
}

// Loads a stream into database through a non-growable archive over a copy.
inline void load_stream(const Bytes& bytes, vlx::ObjectDatabase& database)
{
    Bytes copy = bytes;
    database.load_content(*test::reader(copy), nullptr);
}

// Little-endian bytes written by hand.
class Writer {
public:
    Writer& u32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back((v >> (8 * i)) & 0xFF);
        return *this;
    }
    Writer& i32(std::int32_t v) { return u32(std::uint32_t(v)); }
    Writer& f32(float f)
    {
        std::uint32_t v;
        std::memcpy(&v, &f, 4);
        return u32(v);
    }
    Writer& text(const std::string& s)
    {
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
        return *this;
    }
    Writer& append(const Bytes& more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    Bytes bytes;
};

// The node part of a payload: name, identity pivot and local matrices,
// position, parent reference id.
inline Bytes node_payload(const std::string& name, float x, float y, float z, std::uint32_t parent_id)
{
    Writer w;
    w.text(name);
    for (int matrix = 0; matrix < 2; ++matrix)
        for (int i = 0; i < 16; ++i)
            w.f32(i % 5 == 0 ? 1.0f : 0.0f);
    w.f32(x).f32(y).f32(z).u32(parent_id);
    return w.bytes;
}

struct Record {
    std::uint32_t class_id;
    std::uint32_t reference_id;
    Bytes payload;
};

inline Bytes make_stream(const std::vector<Record>& records)
{
    Writer w;
    w.i32(std::int32_t(records.size()));
    for (const Record& r : records)
        w.u32(r.class_id).u32(r.reference_id).u32(std::uint32_t(r.payload.size())).append(r.payload);
    return w.bytes;
}

}  // namespace scenetest

/*
 * Test helpers build object-stream bytes by hand and load or save them through an ObjectDatabase.
 * Bytes appends each value's raw bytes. stream_of writes an i32 record count followed by, for each
 * record, its class id, id, payload length and payload; records_of splits such a stream back. load
 * registers the animation classes before every load. FixedPos and FixedRot report values and time
 * ranges chosen by the test, and count their update calls.
 */
#pragma once
// Shared pieces of the animation tests: hand-made payload bytes, object
// streams in memory with the animation classes registered, and controller
// doubles whose values the tests choose.

#include "mathexpect.h"
#include "vectorstore.h"

#include "vexlor/animationdata.h"
#include "vexlor/keyedcontrollers.h"
#include "vexlor/object3d.h"
#include "vexlor/objectdatabase.h"
#include "vexlor/objectfactory.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace animtest {

// Little-endian payload bytes, appended field by field.
struct Bytes {
    std::vector<unsigned char> data;

    // Values are copied from memory as they lie, so the byte order is the host's.
    Bytes& i32(std::int32_t v) { return raw(&v, 4); }
    Bytes& u32(std::uint32_t v) { return raw(&v, 4); }
    Bytes& f32(float v) { return raw(&v, 4); }
    Bytes& u8(std::uint8_t v) { return raw(&v, 1); }
    Bytes& floats(std::initializer_list<float> values)
    {
        for (float v : values)
            f32(v);
        return *this;
    }
    // Writes the characters followed by the terminating NUL (size + 1 bytes).
    Bytes& text(const std::string& s) { return raw(s.c_str(), s.size() + 1); }
    Bytes& bytes(const std::vector<unsigned char>& b) { return raw(b.data(), b.size()); }
    Bytes& raw(const void* p, std::size_t n)
    {
        const auto* c = static_cast<const unsigned char*>(p);
        data.insert(data.end(), c, c + n);
        return *this;
    }
};

// One record of an object stream.
struct Record {
    // class_id picks the creator registered with the factory; id is the number that other payloads
    // use to refer to this record.
    std::uint32_t class_id;
    std::uint32_t id;
    std::vector<unsigned char> payload;
};

// The engine's start-up registers these; the tests register the same creators.
inline void register_animation_classes()
{
    auto& factory = vlx::ObjectFactory::instance();
    // Each class is registered with its create_object<T> creator. This runs again on every load
    // call.
    factory.register_class(vlx::Object3D::kClassId, vlx::create_object<vlx::Object3D>);
    factory.register_class(vlx::TMController::kClassId, vlx::create_object<vlx::TMController>);
    factory.register_class(vlx::BezierPosController::kClassId, vlx::create_object<vlx::BezierPosController>);
    factory.register_class(vlx::EulerBezierRotController::kClassId,
                           vlx::create_object<vlx::EulerBezierRotController>);
    factory.register_class(vlx::QuatLinearRotController::kClassId,
                           vlx::create_object<vlx::QuatLinearRotController>);
    factory.register_class(vlx::QuatBezRotController::kClassId, vlx::create_object<vlx::QuatBezRotController>);
    factory.register_class(vlx::LookAtRotController::kClassId, vlx::create_object<vlx::LookAtRotController>);
    factory.register_class(vlx::AnimationData::kClassId, vlx::create_object<vlx::AnimationData>);
}

inline std::vector<unsigned char> stream_of(const std::vector<Record>& records)
{
    Bytes b;
    // The record count is written as i32, while each record header is three u32 words.
    b.i32(static_cast<std::int32_t>(records.size()));
    for (const Record& r : records)
        b.u32(r.class_id).u32(r.id).u32(static_cast<std::uint32_t>(r.payload.size())).bytes(r.payload);
    return b.data;
}

// Splits a stream into its records (the test's own streams: trusted).
inline std::vector<Record> records_of(const std::vector<unsigned char>& stream)
{
    std::vector<Record> records;
    std::size_t at = 0;
    // memcpy reads the word regardless of the offset's alignment.
    auto word = [&](std::size_t offset) {
        std::uint32_t v;
        std::memcpy(&v, stream.data() + offset, 4);
        return v;
    };
    const std::uint32_t count = word(at);
    at += 4;
    for (std::uint32_t i = 0; i < count; ++i) {
        Record r{word(at), word(at + 4), {}};
        const std::uint32_t length = word(at + 8);
        at += 12;
        // The payload is exactly the length read from the header, after which the cursor moves
        // past it.
        r.payload.assign(stream.begin() + long(at), stream.begin() + long(at + length));
        at += length;
        records.push_back(r);
    }
    return records;
}

inline void load(vlx::ObjectDatabase& database, std::vector<unsigned char> stream)
{
    register_animation_classes();
    database.load_content(*test::reader(stream, "stream"), nullptr);
}

inline std::vector<unsigned char> save(const vlx::ObjectDatabase& database)
{
    std::vector<unsigned char> stream;
    database.save_content(*test::writer(stream), nullptr);
    return stream;
}

// The Object3D payload: name, identity pivot and local matrix, position, parent id.
inline std::vector<unsigned char> node_payload(const std::string& name, vlx::Vector3 position = {},
                                               std::uint32_t parent = 0)
{
    Bytes b;
    b.text(name);
    // Writes two 4×4 matrices; i % 5 == 0 puts 1 at indices 0, 5, 10 and 15, the diagonal, so both
    // are identity.
    for (int m = 0; m < 2; ++m)
        for (int i = 0; i < 16; ++i)
            b.f32(i % 5 == 0 ? 1.0f : 0.0f);
    // Position, then the parent id, which defaults to 0.
    return b.floats({position.x, position.y, position.z}).u32(parent).data;
}

template <class T>
T* find_class(const vlx::ObjectDatabase& database, std::size_t nth = 0)
{
    for (vlx::PersistentObject* object : database.objects())
        if (auto* found = dynamic_cast<T*>(object))
            if (nth-- == 0)
                return found;
    return nullptr;
}

// A position controller that reports a chosen position and counts updates.
class FixedPos : public vlx::PosController {
public:
    explicit FixedPos(vlx::Vector3 p = {}, float start = 0.0f, float end = 0.0f) : value(p), start(start), end(end) {}
    // This class id is not registered with the factory, so the double is only ever built directly
    // in a test.
    std::uint32_t class_id() const override { return 0x7E570001u; }
    vlx::Vector3 position() const override { return value; }
    void update(const vlx::FrameTime& frame) override
    {
        ++updates;
        // Records the time of the last update for comparison by the test.
        last_time = frame.time;
    }
    float start_time() const override { return start; }
    float end_time() const override { return end; }

    vlx::Vector3 value;
    float start;
    float end;
    int updates = 0;
    double last_time = -1.0;
};

// A rotation controller that reports a chosen matrix and counts updates.
class FixedRot : public vlx::RotController {
public:
    // Defaults to an identity matrix and a 0..0 time range.
    explicit FixedRot(const vlx::Matrix4& m = vlx::Matrix4::identity(), float start = 0.0f, float end = 0.0f)
        : value(m), start(start), end(end)
    {
    }
    std::uint32_t class_id() const override { return 0x7E570002u; }
    vlx::Matrix4 matrix() const override { return value; }
    // Only the call count is kept; the frame is ignored.
    void update(const vlx::FrameTime&) override { ++updates; }
    float start_time() const override { return start; }
    float end_time() const override { return end; }

    vlx::Matrix4 value;
    float start;
    float end;
    int updates = 0;
};

}  // namespace animtest

// Feeds arbitrary bytes to ObjectDatabase::load_content with every engine
// class and a few classes of its own registered. The scene nodes of a stream
// that loads are updated and walked from every root (deep and wide trees
// included); the stream must then save, load again and save to the same bytes.
#include "fuzzsetup.h"
#include "streamroundtrip.h"
#include "vexlor/engine.h"
#include "vexlor/object3d.h"
#include "vexlor/objectdatabase.h"
#include "vexlor/objectfactory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace fuzzclasses {

using vlx::Archive;
using vlx::PersistentObject;
using vlx::ReferenceMap;

// A name, a reference to another node and a number.
class Node : public PersistentObject {
public:
    static constexpr std::uint32_t ID = 0x0F0221D1;
    std::uint32_t class_id() const override { return ID; }
    void load(Archive& archive, ReferenceMap& map) override
    {
        PersistentObject::load(archive, map);
        vlx::read_reference(archive, map, link);
        archive.checked_read(&value, sizeof value);
    }
    void save(Archive& archive, ReferenceMap& map) const override
    {
        PersistentObject::save(archive, map);
        vlx::write_reference(archive, map, link);
        archive.checked_write(&value, sizeof value);
    }
    void post_load() override { linked = link != nullptr; }

    Node* link = nullptr;
    std::int32_t value = 0;
    bool linked = false;
};

// No name: a counted array of raw records.
class Samples : public PersistentObject {
public:
    static constexpr std::uint32_t ID = 0x0F0221D2;
    std::uint32_t class_id() const override { return ID; }
    void load(Archive& archive, ReferenceMap&) override { archive.read(&values); }
    void save(Archive& archive, ReferenceMap&) const override
    {
        auto count = std::uint32_t(values.size());
        archive.checked_write(&count, sizeof count);
        archive.checked_write(values.data(), count * std::uint32_t(sizeof(std::uint32_t)));
    }

    std::vector<std::uint32_t> values;
};

// A name, a line of text and references to a node and to samples.
class Holder : public PersistentObject {
public:
    static constexpr std::uint32_t ID = 0x0F0221D3;
    std::uint32_t class_id() const override { return ID; }
    void load(Archive& archive, ReferenceMap& map) override
    {
        PersistentObject::load(archive, map);
        archive.read_line(line);
        vlx::read_reference(archive, map, node);
        vlx::read_reference(archive, map, samples);
    }
    void save(Archive& archive, ReferenceMap& map) const override
    {
        PersistentObject::save(archive, map);
        std::string text = line + "\r\n";  // read_line drops exactly one CR
        archive.checked_write(text.data(), std::uint32_t(text.size()));
        vlx::write_reference(archive, map, node);
        vlx::write_reference(archive, map, samples);
    }

    std::string line;
    Node* node = nullptr;
    const Samples* samples = nullptr;
};

inline void register_classes()
{
    auto& factory = vlx::ObjectFactory::instance();
    factory.register_class(Node::ID, vlx::create_object<Node>);
    factory.register_class(Samples::ID, vlx::create_object<Samples>);
    factory.register_class(Holder::ID, vlx::create_object<Holder>);
}

}  // namespace fuzzclasses

namespace {

class CountingVisitor : public vlx::HierarchyVisitor {
public:
    bool visit(vlx::Object3D*) override
    {
        ++count;
        return false;
    }
    std::size_t count = 0;
};

// Every node is reached from exactly one root, once per walk.
void walk_scene_roots(vlx::ObjectDatabase& database)
{
    std::size_t nodes = 0;
    CountingVisitor visitor;
    for (vlx::PersistentObject* object : database.objects()) {
        if (object->type_id() != vlx::Object3D::kTypeId)
            continue;
        ++nodes;
        auto* node = static_cast<vlx::Object3D*>(object);
        if (node->parent)
            continue;
        node->update_transforms();
        node->accept(visitor);
    }
    if (visitor.count > nodes)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::use_plain_scheduler(argc, argv);
    // Some engine classes (halos) need the running engine, whose start-up
    // registers every engine class.
    static vlx::Engine* engine = new vlx::Engine("");
    (void)engine;
    fuzzclasses::register_classes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz::load_exercise_and_round_trip(data, size, walk_scene_roots);
}

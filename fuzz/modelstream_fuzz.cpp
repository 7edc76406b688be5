// Feeds arbitrary bytes to ObjectDatabase::load_content with the engine's
// classes and the rendering model's (geometry, topology, producers,
// materials, lights, models, partitions) registered, under a running Engine.
// A stream that loads has every producer write its whole output, and must
// save, load again and save to the same bytes.
#include "fuzzsetup.h"
#include "streamroundtrip.h"
#include "support/privatehome.h"
#include "vexlor/engine.h"
#include "vexlor/engineclasses.h"
#include "vexlor/geometry.h"
#include "vexlor/imageparser.h"
#include "vexlor/light.h"
#include "vexlor/material.h"
#include "vexlor/model.h"
#include "vexlor/objectdatabase.h"
#include "vexlor/objectfactory.h"
#include "vexlor/scene.h"
#include "vexlor/texture.h"
#include "vexlor/vertexanimation.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

vlx::Engine* engine = nullptr;



// Every producer of the stream writes all it describes; its own checks may
// refuse (an exception), but it must never write past what it described.
void produce_all(const vlx::ObjectDatabase& database)
{
    std::vector<vlx::VertexChannel> layout;
    std::vector<std::uint8_t> vertices;
    std::vector<std::uint16_t> indices;
    for (vlx::PersistentObject* object : database.objects()) {
        try {
            if (auto* geometry = dynamic_cast<vlx::GeometryProducer*>(object)) {
                std::int32_t count = 0;
                geometry->describe(layout, count);
                vertices.assign(std::size_t(count) * std::size_t(vlx::vertex_size(layout)), 0);
                geometry->produce(vertices.data(), 0, count);
            } else if (auto* index = dynamic_cast<vlx::IndexProducer*>(object)) {
                std::int32_t type = 0, count = 0;
                index->describe(type, count);
                indices.assign(std::size_t(count), 0);
                index->produce(indices.data(), 0, count);
            }
        } catch (const std::exception&) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::use_plain_scheduler(argc, argv);
    test::start_private_home("fuzz-model");
    engine = new vlx::Engine("");
    for (const char* chain : {"Gouraud", "Diffuse", "DiffuseBump"}) {
        std::string text = std::string(chain) + " { Method { d3dff_transform shader White } }\n";
        vlx::Archive archive("methods", new vlx::ResourceDataStore(text.data(), std::uint32_t(text.size())), 0,
                             std::uint32_t(text.size()), false);
        engine->render_methods.parse(archive);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz::load_exercise_and_round_trip(data, size, [](vlx::ObjectDatabase& database) { produce_all(database); });
}

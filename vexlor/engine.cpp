#include "vexlor/engine.h"

#include "vexlor/archive.h"
#include "vexlor/archivelocator.h"
#include "vexlor/debugstream.h"
#include "vexlor/engineclasses.h"
#include "vexlor/fastsqrt.h"
#include "vexlor/geometry.h"
#include "vexlor/halo.h"
#include "vexlor/imageparser.h"
#include "vexlor/noise.h"
#include "vexlor/soundparser.h"
#include "vexlor/targaimageparser.h"

#include <memory>
#include <stdexcept>

namespace vlx {

namespace {

// The log stream's collecting buffer; it lives as long as the process.
char log_buffer[256];

}  // namespace

void register_engine_parsers()
{
    ImageParser::register_parser(".tga", targa_image_parser_create);
    register_sound_parsers();
}

Engine::Engine(const std::string& render_methods_path)
    : _halo_square(std::make_unique<Halo::SquareProducer>())
{
    register_engine_classes();
    register_engine_parsers();

    if (!render_methods_path.empty()) {
        FileArchiveLocator locator;
        std::unique_ptr<Archive> archive = locator.find(render_methods_path);
        if (!archive)
            throw std::runtime_error("Could not find render methods file.");
        render_methods.parse(*archive);
    }

    build_sqrt_table();
    log_stream.rdbuf()->pubsetbuf(log_buffer, sizeof log_buffer);
    noise_init();
}

// Members go in reverse order: the halo square first (devices drop its
// buffer while the device set still exists), then the method table.
Engine::~Engine() = default;

}  // namespace vlx

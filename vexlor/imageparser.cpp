/*
 * Keeps a process-wide table of extensions and parser creators, and implements the two parser
 * roles. ImageParser finds its file through an unowned locator. GeneralImageParser is a persistent
 * reference by name alone: on open it picks a concrete parser by probing a fixed extension list.
 * Once open, flag, get_info, read_level and close all forward to that one delegate, which close
 * destroys. The calls must come in the order open, queries, close, because each forwarding call
 * asserts that a delegate exists.
 */
#include "vexlor/imageparser.h"

#include "vexlor/archivelocator.h"
#include "vexlor/assertion.h"
#include "vexlor/ddsimageparser.h"
#include "vexlor/mipimageparser.h"
#include "vexlor/targaimageparser.h"

#include <array>
#include <utility>

namespace vlx {

namespace {

std::map<std::string, ImageParser::Creator>& parser_registry()
{
    // A function-local static is built on its first call, so register_parser works even when
    // called during another file's static initialisation.
    static std::map<std::string, ImageParser::Creator> registry;
    return registry;
}

struct ImageFileKind {
    const char* extension;
    ImageParser::Creator create;
};

// Tried in this order: a compressed file wins over the engine's own format,
// which wins over a plain TGA.
constexpr std::array<ImageFileKind, 3> image_file_kinds{{
    {".dds", dds_image_parser_create},
    {".mip", mip_image_parser_create},
    {".tga", targa_image_parser_create},
}};

}  // namespace

ImageParserException::ImageParserException(const std::string& image_name, const std::string& reason)
    : std::runtime_error(image_name + ": " + reason), _image_name(image_name), _reason(reason)
{
}

ImageParser::ImageParser(std::string image_name, ArchiveLocator* locator)
    : _image_name(std::move(image_name)), _locator(locator)
{
}

std::unique_ptr<Archive> ImageParser::find_archive() const
{
    std::unique_ptr<Archive> archive;
    // The name check comes first, so an absolute or ".." name never reaches the locator and fails
    // with the same message as a file that isn't there.
    if (is_safe_file_name(_image_name))
        archive = _locator->find(_image_name);
    if (!archive)
        throw std::runtime_error("Image parser cannot open " + _image_name + ".");
    return archive;
}

void ImageParser::register_parser(const std::string& extension, Creator creator)
{
    parser_registry()[extension] = creator;
}

const std::map<std::string, ImageParser::Creator>& ImageParser::registered_parsers()
{
    return parser_registry();
}

GeneralImageParser::GeneralImageParser(std::string image_name, ArchiveLocator* locator)
    : ImageParser(std::move(image_name), locator)
{
}

GeneralImageParser::~GeneralImageParser() = default;

void GeneralImageParser::load(Archive& archive, ReferenceMap& map)
{
    PersistentObject::load(archive, map);
    std::string image_name;
    archive.read_string(image_name);
    // The name is normalised before it is stored, so open and a later save use the file-name form.
    to_file_name(image_name);
    set_image_name(image_name);
}

void GeneralImageParser::save(Archive& archive, ReferenceMap& map) const
{
    PersistentObject::save(archive, map);
    // Writes size + 1 bytes from c_str, the last being the terminating NUL of the payload.
    archive.checked_write(image_name().c_str(), std::uint32_t(image_name().size() + 1));
}

void GeneralImageParser::open()
{
    VLX_ASSERT(locator() != nullptr, "locator()!=0");
    for (const ImageFileKind& kind : image_file_kinds) {
        // For an image named "sky", this tries "sky.dds", then "sky.mip", then "sky.tga", and
        // stops at the first one the locator has.
        const std::string file_name = image_name() + kind.extension;
        if (!is_safe_file_name(file_name) || !locator()->exists(file_name))
            continue;
        // The old delegate is destroyed before the new one is created, so a failure in create or
        // open leaves no earlier parser behind. Only the fall-through throw below keeps the
        // previous one.
        _current_parser.reset();
        _current_parser.reset(kind.create());
        // The concrete parser gets the full name with extension and shares the same unowned
        // locator.
        _current_parser->set_image_name(file_name);
        _current_parser->set_locator(locator());
        _current_parser->open();
        return;
    }
    throw std::runtime_error("Cannot find image " + image_name() + ".*");
}

bool GeneralImageParser::flag() const
{
    VLX_ASSERT(_current_parser, "_current_parser.get()");
    return _current_parser->flag();
}

void GeneralImageParser::get_info(ImageInfo& info) const
{
    VLX_ASSERT(_current_parser, "_current_parser.get()");
    _current_parser->get_info(info);
}

void GeneralImageParser::read_level(void* destination, const ImageInfo& request)
{
    VLX_ASSERT(_current_parser, "_current_parser.get()");
    _current_parser->read_level(destination, request);
}

void GeneralImageParser::close()
{
    VLX_ASSERT(_current_parser, "_current_parser.get()");
    _current_parser->close();
    // Dropping the delegate releases what it opened, and makes later forwarding calls assert until
    // the next open.
    _current_parser.reset();
}

}  // namespace vlx

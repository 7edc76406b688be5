#pragma once
// Image producers that read an image file through an archive locator, and
// GeneralImageParser, the persistent image reference by name that object
// streams hold: it picks the file when opened, trying ".dds", ".mip" and
// ".tga" in that order.

#include "vexlor/archive.h"
#include "vexlor/imageproducer.h"
#include "vexlor/persistentobject.h"

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace vlx {

class ArchiveLocator;

// What the TGA reader throws for a file it can't take. what() is the image
// name, ": " and the reason.
class ImageParserException : public std::runtime_error {
public:
    ImageParserException(const std::string& image_name, const std::string& reason);

    const std::string& image_name() const { return _image_name; }
    const std::string& reason() const { return _reason; }

private:
    std::string _image_name;
    std::string _reason;
};

// A producer reading one image file. The locator is not owned and may be set
// or changed at any time before open.
class ImageParser : public ImageProducer {
public:
    // A new parser with an empty name and no locator, owned by the caller.
    using Creator = ImageParser* (*)();

    explicit ImageParser(std::string image_name = std::string(), ArchiveLocator* locator = nullptr);

    // The archive name of the file (for the concrete parsers with extension).
    const std::string& image_name() const { return _image_name; }
    void set_image_name(const std::string& image_name) { _image_name = image_name; }
    ArchiveLocator* locator() const { return _locator; }
    void set_locator(ArchiveLocator* locator) { _locator = locator; }

    // Enters creator under extension (with its dot, compared bytewise); an
    // extension present already has its creator replaced. Nothing looks a
    // parser up by extension; the table exists for the whole process.
    static void register_parser(const std::string& extension, Creator creator);
    static const std::map<std::string, Creator>& registered_parsers();

protected:
    // The locator's archive of the image name. An absolute name or one
    // with a ".." component is never looked up: like a missing file it
    // throws std::runtime_error "Image parser cannot open <name>.".
    std::unique_ptr<Archive> find_archive() const;

private:
    std::string _image_name;
    ArchiveLocator* _locator;
};

// Persistent reference to an image by name (without extension). Payload
// after the PersistentObject part: the image name and a NUL. The locator is
// not stored: whoever loads the stream sets it.
//
// Between open and close it owns exactly one concrete parser; close drops
// it, so a closed reference holds no file open.
class GeneralImageParser : public PersistentObject, public ImageParser {
public:
    static constexpr std::uint32_t kClassId = 0x03532976u;

    explicit GeneralImageParser(std::string image_name = std::string(), ArchiveLocator* locator = nullptr);
    ~GeneralImageParser() override;

    std::uint32_t class_id() const override { return kClassId; }
    // Reads the name part and the image name, normalised by to_file_name
    // (which refuses absolute names and "..").
    void load(Archive& archive, ReferenceMap& map) override;
    void save(Archive& archive, ReferenceMap& map) const override;

    // Makes a parser for the first of name + ".dds", ".mip", ".tga" that the
    // locator has and opens it; its errors pass through and it stays current.
    // No file (or an absolute name, or one with ".."): std::runtime_error
    // "Cannot find image <name>.*", and the previous parser stays. Needs a
    // locator.
    void open() override;
    // These four need a current parser (AssertionException otherwise).
    bool flag() const override;
    void get_info(ImageInfo& info) const override;
    void read_level(void* destination, const ImageInfo& request) override;
    void close() override;

    // The parser chosen by the last open; null before it and after close.
    ImageParser* current_parser() const { return _current_parser.get(); }

private:
    std::unique_ptr<ImageParser> _current_parser;
};

}  // namespace vlx

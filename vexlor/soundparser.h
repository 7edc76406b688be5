#pragma once
// Sound files. A GeneralSoundParser names a file; opening it finds the file
// through an archive locator and hands the archive to the concrete parser
// registered for the file's extension: WavSoundParser for ".wav",
// OggSoundParser for ".ogg". Files are untrusted: every chunk size is checked
// against the bytes that are really there, and a damaged file leaves its
// sound silent with one log line naming the file, never ends the run.
// Main thread only; the registry is filled at engine start-up.

#include "vexlor/archive.h"
#include "vexlor/archivelocator.h"
#include "vexlor/persistentobject.h"
#include "vexlor/sound.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vlx {

class GeneralSoundParser : public SoundProducer, public PersistentObject {
public:
    static constexpr std::uint32_t kClassId = 0x7F3E6151u;

    // Makes a concrete parser over an open archive, which outlives it. May
    // throw std::exception for a file it cannot use.
    using Creator = std::unique_ptr<SoundProducer> (*)(Archive& archive);

    // locator is referenced, not owned.
    explicit GeneralSoundParser(const std::string& file_name = std::string(), ArchiveLocator* locator = nullptr);
    // Closes, then deletes the archive.
    ~GeneralSoundParser() override;
    GeneralSoundParser(const GeneralSoundParser&) = delete;
    GeneralSoundParser& operator=(const GeneralSoundParser&) = delete;

    // Finds the file through the locator (a missing file or locator leaves
    // no archive) and, when an archive is held, makes the concrete parser of
    // the lower-cased extension (from the last '.'). A name without '.', an
    // extension without a parser and a file the parser refuses leave no
    // concrete parser: the sound is silent. The first and the last are
    // logged with the file name; nothing is thrown.
    void open() override;
    // Deletes the concrete parser; the archive stays held.
    void close() override;
    // Close and open, when a concrete parser is held; else nothing.
    void reopen() override;
    // Passed on to the concrete parser; without one they do nothing and
    // length and device_buffer answer 0.
    std::int32_t length() const override;
    void get_format(SoundFormat& out) const override;
    void read(void* destination, std::int32_t count, std::int32_t offset) override;
    unsigned device_buffer() const override;

    std::uint32_t class_id() const override { return kClassId; }
    // Payload (no name): the file name, NUL-terminated.
    void load(Archive& archive, ReferenceMap& map) override;
    void save(Archive& archive, ReferenceMap& map) const override;

    // Whoever loads a stream sets the locator of its parsers before use.
    ArchiveLocator* locator() const { return _locator; }
    void set_locator(ArchiveLocator* locator) { _locator = locator; }
    const std::string& file_name() const { return _file_name; }
    void set_file_name(const std::string& name) { _file_name = name; }
    // The concrete parser while open; null while closed or silent.
    SoundProducer* parser() const { return _parser.get(); }
    Archive* archive() const { return _archive.get(); }

    // Enters creator for extension (dot included, lower case). An extension
    // that is present already keeps its first creator.
    static void register_parser(const std::string& extension, Creator creator);
    // The creator for extension, or null.
    static Creator find_parser(const std::string& extension);

private:
    ArchiveLocator* _locator;
    std::unique_ptr<Archive> _archive;
    std::unique_ptr<SoundProducer> _parser;
    std::string _file_name;
};

// A RIFF WAVE file. Parses on construction: the first "RIFF"/"WAVE" header
// from the archive's position on, then its "fmt " and "data" chunks (odd
// chunk sizes are followed by a pad byte). With sound on, the whole data
// chunk is uploaded into one OpenAL buffer. A file without header or "fmt "
// chunk parses empty (length 0, no buffer); one without "data" keeps only its
// format. Throws std::runtime_error naming the file and offset when a chunk
// runs past the end of the RIFF data or the file, or "fmt " is shorter than
// 16 bytes.
class WavSoundParser : public SoundProducer {
public:
    explicit WavSoundParser(Archive& archive);
    // Deletes the buffer (only made while sound is on).
    ~WavSoundParser() override;
    WavSoundParser(const WavSoundParser&) = delete;
    WavSoundParser& operator=(const WavSoundParser&) = delete;

    static std::unique_ptr<SoundProducer> create(Archive& archive);

    void open() override {}
    void close() override {}
    void reopen() override {}
    std::int32_t length() const override { return std::int32_t(_data_length); }
    void get_format(SoundFormat& out) const override;
    // Wraps at the end of the data as a looping sound does: count bytes from
    // offset (taken modulo the length), continuing at the start of the data.
    // Silence when there is no data.
    void read(void* destination, std::int32_t count, std::int32_t offset) override;
    unsigned device_buffer() const override { return _buffer; }

    bool has_format() const { return _has_format; }
    // The OpenAL buffer format the data is uploaded as: stereo for 2 channels,
    // mono for any other count; 16-bit for 16 bits per sample, else 8-bit.
    int buffer_format() const;

private:
    struct Chunk {
        std::uint32_t start = 0;   // archive position of the first data byte
        std::uint32_t size = 0;
    };

    void parse();
    bool find_riff();
    bool find_chunk(std::uint32_t id, Chunk& chunk);
    void upload();
    [[noreturn]] void fail(std::uint32_t offset, const std::string& what) const;

    Archive* _archive;                   // the general parser's, not owned
    std::uint32_t _riff_start = 0;
    std::uint32_t _riff_end = 0;
    std::uint32_t _data_start = 0;
    std::uint32_t _data_length = 0;
    bool _has_format = false;
    unsigned char _format[16] = {};      // the first 16 bytes of "fmt "
    unsigned _buffer = 0;
};

// An Ogg Vorbis stream read through libvorbisfile with the archive as its
// data source. A stream that does not open, or has other than 1 or 2
// channels, is refused with std::runtime_error. With sound on, the whole
// stream is decoded once into one OpenAL buffer (at most kMaxDecodedBytes),
// so that its voices play like those of a WAV sound.
class OggSoundParser : public SoundProducer {
public:
    static constexpr std::uint32_t kMaxDecodedBytes = 64u * 1024u * 1024u;

    explicit OggSoundParser(Archive& archive);
    // ov_clear and deletes the buffer.
    ~OggSoundParser() override;
    OggSoundParser(const OggSoundParser&) = delete;
    OggSoundParser& operator=(const OggSoundParser&) = delete;

    static std::unique_ptr<SoundProducer> create(Archive& archive);

    void open() override {}
    void close() override {}
    void reopen() override {}
    // Bytes of 16-bit PCM the stream decodes to.
    std::int32_t length() const override { return _length; }
    // Tag 1, the stream's channels and rate, byte rate, block align and bits 0.
    void get_format(SoundFormat& out) const override;
    // Decodes the next count bytes of 16-bit little-endian PCM (offset is
    // ignored: decoding goes on where the last read ended), starting over at
    // the end of the stream; silence for what cannot be decoded.
    void read(void* destination, std::int32_t count, std::int32_t offset) override;
    unsigned device_buffer() const override { return _buffer; }

private:
    struct Stream;

    void decode_and_upload();

    Archive* _archive;                   // not owned
    std::unique_ptr<Stream> _stream;
    std::int32_t _length = 0;
    unsigned _buffer = 0;
};

// Registers the Ogg parser for ".ogg", then the WAV parser for ".wav" (the
// engine's start-up does this once).
void register_sound_parsers();

}  // namespace vlx

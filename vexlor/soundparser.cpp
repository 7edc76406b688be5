/*
 * Gives a sound file's name a concrete producer and passes every playback query on to it; also
 * parses RIFF WAVE files. GeneralSoundParser holds the archive found through the locator and a
 * concrete parser made by the creator that a static registry holds for the file's extension;
 * without that parser each query does nothing or answers 0. WavSoundParser walks the RIFF header
 * and its chunks while it is constructed, keeping the data chunk's place and the 16 format bytes,
 * and with sound on uploads the data once. Later reads seek the shared archive again for each
 * piece. register_sound_parsers has to run before open, or no extension finds a creator.
 */
#include "vexlor/soundparser.h"

#include "vexlor/debugstream.h"

#include <AL/al.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <stdexcept>
#include <vector>

namespace vlx {

namespace {

// A function-local static is built on its first call, so registering works whenever it happens
// relative to other static objects.
std::map<std::string, GeneralSoundParser::Creator>& registry()
{
    static std::map<std::string, GeneralSoundParser::Creator> parsers;
    return parsers;
}

// One line on the "Vexlor:sound" channel.
void log_sound_problem(const std::string& text, std::int32_t level)
{
    ScopedLogChannel channel("Vexlor:sound", level);
    log_stream << text << std::endl;
}

// Packs the four characters little-endian, id[0] in the low byte, so each constant equals what
// sound_read_u32 returns for the same four bytes in the file.
constexpr std::uint32_t fourcc(const char (&id)[5])
{
    return std::uint32_t(std::uint8_t(id[0])) | std::uint32_t(std::uint8_t(id[1])) << 8 |
           std::uint32_t(std::uint8_t(id[2])) << 16 | std::uint32_t(std::uint8_t(id[3])) << 24;
}

constexpr std::uint32_t kRiff = fourcc("RIFF");
constexpr std::uint32_t kWave = fourcc("WAVE");
constexpr std::uint32_t kFmt = fourcc("fmt ");
constexpr std::uint32_t kData = fourcc("data");

// Little-endian whatever the host's byte order, to match fourcc.
std::uint32_t sound_read_u32(Archive& archive)
{
    unsigned char b[4];
    archive.checked_read(b, 4);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

// Turns an id back into text for error messages; a byte that is not printable shows as '?', so a
// damaged id puts no control characters into the log.
std::string chunk_name(std::uint32_t id)
{
    std::string name;
    for (int i = 0; i < 4; ++i) {
        char c = char((id >> (8 * i)) & 0xFF);
        name += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
    }
    return name;
}

}  // namespace

// ---------------------------------------------------------------------------

GeneralSoundParser::GeneralSoundParser(const std::string& file_name, ArchiveLocator* locator)
    : _locator(locator), _file_name(file_name)
{
}

// The concrete parser keeps a raw pointer to the archive, so it has to go before the archive does.
GeneralSoundParser::~GeneralSoundParser()
{
    close();
    _archive.reset();
}

void GeneralSoundParser::open()
{
    // A parser left open reads the archive about to be replaced.
    _parser.reset();
    std::unique_ptr<Archive> found;
    // An exception from the locator is logged and leaves found null, so the old archive is still
    // dropped below.
    try {
        if (_locator)
            found = _locator->find(_file_name);
    } catch (const std::exception& error) {
        log_sound_problem("Cannot open sound '" + _file_name + "': " + error.what(), LOG_LEVEL_ERROR);
    }
    // A new archive replaces the held one, also when the file is gone.
    _archive = std::move(found);
    if (!_archive)
        return;

    // The extension starts at the last dot, so "music.old.WAV" gives ".old.WAV" only if there is
    // no later dot; here it gives ".WAV", lowered to ".wav".
    std::string::size_type dot = _file_name.rfind('.');
    if (dot == std::string::npos) {
        log_sound_problem("Sound '" + _file_name + "' has no file extension; it stays silent", LOG_LEVEL_ERROR);
        return;
    }
    std::string extension = _file_name.substr(dot);
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    Creator creator = find_parser(extension);
    // An extension with no registered creator leaves the sound silent without a log line.
    if (!creator)
        return;
    try {
        // WavSoundParser looks for its header from the archive's current position, so the archive
        // is rewound first.
        _archive->set_position(0, 0);
        _parser = creator(*_archive);
    } catch (const std::exception& error) {
        _parser.reset();
        log_sound_problem(std::string(error.what()) + "; the sound stays silent", LOG_LEVEL_ERROR);
    }
}

void GeneralSoundParser::close()
{
    _parser.reset();
}

void GeneralSoundParser::reopen()
{
    // A silent sound stays silent here; it is not retried.
    if (!_parser)
        return;
    close();
    open();
}

std::int32_t GeneralSoundParser::length() const
{
    return _parser ? _parser->length() : 0;
}

void GeneralSoundParser::get_format(SoundFormat& out) const
{
    if (_parser)
        _parser->get_format(out);
}

void GeneralSoundParser::read(void* destination, std::int32_t count, std::int32_t offset)
{
    if (_parser)
        _parser->read(destination, count, offset);
}

unsigned GeneralSoundParser::device_buffer() const
{
    return _parser ? _parser->device_buffer() : 0;
}

void GeneralSoundParser::load(Archive& archive, ReferenceMap&)
{
    // Reads back the NUL-terminated name written by save.
    archive.read_string(_file_name);
}

void GeneralSoundParser::save(Archive& archive, ReferenceMap&) const
{
    // The size + 1 takes in the NUL that c_str ends with.
    archive.checked_write(_file_name.c_str(), std::uint32_t(_file_name.size() + 1));
}

void GeneralSoundParser::register_parser(const std::string& extension, Creator creator)
{
    // emplace leaves an existing key alone, so the first creator registered for an extension is
    // kept.
    registry().emplace(extension, creator);
}

GeneralSoundParser::Creator GeneralSoundParser::find_parser(const std::string& extension)
{
    auto found = registry().find(extension);
    return found == registry().end() ? nullptr : found->second;
}

void register_sound_parsers()
{
    GeneralSoundParser::register_parser(".ogg", OggSoundParser::create);
    GeneralSoundParser::register_parser(".wav", WavSoundParser::create);
}

// ---------------------------------------------------------------------------

WavSoundParser::WavSoundParser(Archive& archive) : _archive(&archive)
{
    // parse may throw out of the constructor; no buffer exists yet at that point, so nothing
    // leaks.
    parse();
    if (sound_enabled() && _has_format && _data_length > 0)
        upload();
}

WavSoundParser::~WavSoundParser()
{
    if (_buffer != 0)
        alDeleteBuffers(1, &_buffer);
}

std::unique_ptr<SoundProducer> WavSoundParser::create(Archive& archive)
{
    return std::make_unique<WavSoundParser>(archive);
}

void WavSoundParser::fail(std::uint32_t offset, const std::string& what) const
{
    throw std::runtime_error("WAV file '" + _archive->name() + "', offset " + std::to_string(offset) + ": " + what);
}

void WavSoundParser::parse()
{
    if (!find_riff())
        return;
    Chunk fmt;
    if (!find_chunk(kFmt, fmt))
        return;
    // sizeof _format is 16, so a 14-byte "fmt " chunk fails here; fail never returns.
    if (fmt.size < sizeof _format)
        fail(fmt.start, "\"fmt \" chunk of " + std::to_string(fmt.size) + " bytes, at least 16 expected");
    _archive->set_position(fmt.start, 0);
    // Only the first 16 bytes are kept; any extra format bytes are ignored.
    _archive->checked_read(_format, sizeof _format);
    _has_format = true;

    Chunk data;
    if (!find_chunk(kData, data))
        return;
    _data_start = data.start;
    _data_length = data.size;
}

// The first RIFF/WAVE header from the archive's position on; leading chunks
// of other kinds are stepped over. The RIFF data ends at its stated size or
// at the end of the file, whichever comes first.
bool WavSoundParser::find_riff()
{
    const std::uint64_t size = _archive->size();
    std::uint64_t position = _archive->position();
    // Each try needs 12 bytes: id, length and form.
    while (position + 12 <= size) {
        _archive->set_position(std::uint32_t(position), 0);
        std::uint32_t id = sound_read_u32(*_archive);
        std::uint32_t length = sound_read_u32(*_archive);
        std::uint32_t form = sound_read_u32(*_archive);
        if (id == kRiff && form == kWave) {
            _riff_start = std::uint32_t(position + 12);
            // The stated length is capped at the file's end: a header at 0 stating 200 bytes in a
            // 100-byte file gives _riff_end 100.
            _riff_end = std::uint32_t(std::min<std::uint64_t>(position + 8 + length, size));
            return true;
        }
        // 64-bit sums keep a huge length from wrapping around to a small position.
        std::uint64_t next = position + 8 + length;
        if (next > size)
            return false;
        position = next;
    }
    return false;
}

bool WavSoundParser::find_chunk(std::uint32_t id, Chunk& chunk)
{
    std::uint64_t position = _riff_start;
    // A chunk header needs 8 bytes.
    while (position + 8 <= _riff_end) {
        _archive->set_position(std::uint32_t(position), 0);
        std::uint32_t found = sound_read_u32(*_archive);
        std::uint32_t size = sound_read_u32(*_archive);
        std::uint64_t start = position + 8;
        // Size is compared with the bytes remaining rather than added to start, so it cannot
        // overflow: _riff_end 100, start 92, size 10 gives 10 > 8 and fails.
        if (size > _riff_end - start)
            fail(std::uint32_t(position), "chunk \"" + chunk_name(found) + "\" of " + std::to_string(size) +
                                              " bytes runs past the end of the file (" +
                                              std::to_string(_riff_end - start) + " bytes left)");
        if (found == id) {
            chunk.start = std::uint32_t(start);
            chunk.size = size;
            return true;
        }
        // An odd size is followed by a pad byte: size 5 starting at 20 puts the next header at 26.
        position = start + size + (size & 1u);
    }
    return false;
}

int WavSoundParser::buffer_format() const
{
    SoundFormat format;
    get_format(format);
    // Any depth other than 16 bits is uploaded as 8-bit.
    bool sixteen = format.bits_per_sample == 16;
    if (format.channels == 2)
        return sixteen ? AL_FORMAT_STEREO16 : AL_FORMAT_STEREO8;
    return sixteen ? AL_FORMAT_MONO16 : AL_FORMAT_MONO8;
}

void WavSoundParser::upload()
{
    // The data size was checked against the file, so the block is never
    // larger than the file itself.
    std::vector<unsigned char> block(_data_length);
    _archive->set_position(_data_start, 0);
    _archive->checked_read(block.data(), _data_length);

    SoundFormat format;
    get_format(format);
    // OpenAL refuses a partial frame at the end; drop it rather than the whole sound.
    std::uint32_t frame = std::uint32_t(format.channels == 2 ? 2 : 1) * (format.bits_per_sample == 16 ? 2 : 1);
    std::uint32_t usable = _data_length - _data_length % frame;

    // The buffer is made only here, which is why the destructor checks for a nonzero name.
    alGenBuffers(1, &_buffer);
    alBufferData(_buffer, buffer_format(), block.data(), ALsizei(usable), format.sample_rate);
}

void WavSoundParser::get_format(SoundFormat& out) const
{
    // Without a format, out is left as the caller gave it.
    if (!_has_format)
        return;
    // The format fields are little-endian at fixed places within the 16 bytes.
    auto u16 = [this](int at) { return std::int32_t(_format[at] | _format[at + 1] << 8); };
    auto u32 = [this](int at) {
        return std::int32_t(std::uint32_t(_format[at]) | std::uint32_t(_format[at + 1]) << 8 |
                            std::uint32_t(_format[at + 2]) << 16 | std::uint32_t(_format[at + 3]) << 24);
    };
    out.format_tag = u16(0);
    out.channels = u16(2);
    out.sample_rate = u32(4);
    out.byte_rate = u32(8);
    out.block_align = u16(12);
    out.bits_per_sample = _format[14];
}

void WavSoundParser::read(void* destination, std::int32_t count, std::int32_t offset)
{
    if (count <= 0)
        return;
    auto* out = static_cast<unsigned char*>(destination);
    // No data: the whole request is zero-filled.
    if (_data_length == 0) {
        std::memset(out, 0, std::size_t(count));
        return;
    }
    std::uint32_t left = std::uint32_t(count);
    // For example, with 1000 data bytes, offset 2500 and count 700, reading starts at 500, reads
    // 500 bytes, then wraps to 0 for the last 200. A negative offset starts at 0.
    std::uint32_t at = offset < 0 ? 0 : std::uint32_t(offset) % _data_length;
    while (left > 0) {
        std::uint32_t piece = std::min(left, _data_length - at);
        _archive->set_position(_data_start + at, 0);
        _archive->checked_read(out, piece);
        out += piece;
        left -= piece;
        at = 0;
    }
}

}  // namespace vlx

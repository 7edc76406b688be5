// The Ogg Vorbis parser of soundparser.h, over libvorbisfile.

#include "vexlor/soundparser.h"

#include <AL/al.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

namespace vlx {

namespace {

// libvorbisfile is C: an exception must never unwind through it. Every
// callback catches and answers the error value its C counterpart would.

size_t archive_read(void* destination, size_t size, size_t count, void* source)
{
    // Works like fread: only whole items are copied, and the count of items is returned. With size
    // 4, count 10 and 10 bytes left, wanted is 40, the minimum is 10, items is 2, so 8 bytes are
    // read and 2 is returned. The 2 bytes left over stay unread.
    try {
        auto* archive = static_cast<Archive*>(source);
        if (size == 0 || count == 0)
            return 0;
        std::uint64_t wanted = std::uint64_t(size) * count;
        std::uint64_t items = std::min<std::uint64_t>(wanted, archive->remaining()) / size;
        if (items > 0)
            archive->checked_read(destination, std::uint32_t(items * size));
        return size_t(items);
    } catch (...) {
        // Returning zero with errno set tells vorbisfile that the read failed, not that the stream
        // has ended.
        errno = EIO;
        return 0;
    }
}

// Supports the three whence bases, with SEEK_SET counting from 0. A target before the start or
// past the size gives -1 and leaves the position unchanged. The end itself is allowed.
int archive_seek(void* source, ogg_int64_t offset, int whence)
{
    try {
        auto* archive = static_cast<Archive*>(source);
        std::int64_t base = whence == SEEK_CUR ? archive->position() : whence == SEEK_END ? archive->size() : 0;
        std::int64_t target = base + offset;
        if (target < 0 || target > std::int64_t(archive->size()))
            return -1;
        // Mode 0 takes the absolute target computed above, whereas the object loader passes 1 to
        // skip forward.
        archive->set_position(std::uint32_t(target), 0);
        return 0;
    } catch (...) {
        return -1;
    }
}

// The archive belongs to the general parser: closing leaves it open.
int archive_close(void*)
{
    return 0;
}

long archive_tell(void* source)
{
    return long(static_cast<Archive*>(source)->position());
}

// The callbacks are listed in the field order of ov_callbacks: read, seek, close, tell.
constexpr ov_callbacks archive_callbacks{archive_read, archive_seek, archive_close, archive_tell};

// These are ov_read's byte order, word size and signedness arguments: little-endian, 16-bit,
// signed samples.
constexpr int kLittleEndian = 0;
constexpr int kSixteenBit = 2;
constexpr int kSigned = 1;

}  // namespace

// Holds vorbisfile's decoder state and the stream info that get_format and the upload read. It is
// kept behind a pointer so the parser's destructor can clear it once.
struct OggSoundParser::Stream {
    OggVorbis_File file{};
    vorbis_info* info = nullptr;
    int bitstream = 0;     // the logical bitstream ov_read is in
    bool opened = false;   // a failed open has cleared the file already

    ~Stream()
    {
        if (opened)
            ov_clear(&file);
    }
};

OggSoundParser::OggSoundParser(Archive& archive) : _archive(&archive)
{
    // If the open fails, opened stays false, so the destructor of Stream skips ov_clear while the
    // exception unwinds.
    _stream = std::make_unique<Stream>();
    if (ov_open_callbacks(_archive, &_stream->file, nullptr, 0, archive_callbacks) < 0)
        throw std::runtime_error("Ogg file '" + _archive->name() + "': not an Ogg Vorbis stream");
    _stream->opened = true;
    _stream->info = ov_info(&_stream->file, -1);
    const vorbis_info* info = _stream->info;
    // The decoder is limited to 1 or 2 channels and to a rate that fits the int32 given to OpenAL
    // and to SoundFormat.
    if (!info || (info->channels != 1 && info->channels != 2) || info->rate <= 0 ||
        info->rate > std::numeric_limits<std::int32_t>::max())
        throw std::runtime_error("Ogg file '" + _archive->name() + "': only mono or stereo streams can be played");

    ogg_int64_t samples = ov_pcm_total(&_stream->file, -1);
    // This estimates the size of the 16-bit PCM. For example, 44100 samples in stereo give 44100 ×
    // 2 × 2 = 176400 bytes. An unknown or negative total gives 0, and decode_and_upload uses the
    // result only to reserve memory.
    std::uint64_t bytes = samples > 0 ? std::uint64_t(samples) * std::uint64_t(info->channels) * 2u : 0;
    _length = std::int32_t(std::min<std::uint64_t>(bytes, kMaxDecodedBytes));
    // With sound off, nothing is decoded, _buffer stays 0 and _length keeps the estimate.
    if (sound_enabled())
        decode_and_upload();
}

OggSoundParser::~OggSoundParser()
{
    // A _buffer of 0 means no OpenAL buffer was ever generated: either sound was off or the stream
    // decoded to nothing.
    if (_buffer != 0)
        alDeleteBuffers(1, &_buffer);
}

std::unique_ptr<SoundProducer> OggSoundParser::create(Archive& archive)
{
    return std::make_unique<OggSoundParser>(archive);
}

// A single stream is bounded: a tiny file of silent packets can decode to
// gigabytes, so the decoded size is capped.
void OggSoundParser::decode_and_upload()
{
    std::vector<char> pcm;
    // The capped estimate is reserved up front, so most streams decode without the vector
    // reallocating.
    pcm.reserve(std::size_t(_length));
    char block[4096];
    for (;;) {
        long got = ov_read(&_stream->file, block, int(sizeof block), kLittleEndian, kSixteenBit, kSigned,
                           &_stream->bitstream);
        if (got == 0)
            break;
        // OV_HOLE reports a gap in the data. Decoding continues after it instead of failing.
        if (got == OV_HOLE)
            continue;
        if (got < 0)
            throw std::runtime_error("Ogg file '" + _archive->name() + "': the stream cannot be decoded");
        // The cap is checked before the bytes are appended, so pcm never grows beyond
        // kMaxDecodedBytes.
        if (pcm.size() + std::size_t(got) > kMaxDecodedBytes)
            throw std::runtime_error("Ogg file '" + _archive->name() + "': decodes to more than " +
                                     std::to_string(kMaxDecodedBytes) + " bytes");
        pcm.insert(pcm.end(), block, block + got);
    }
    _length = std::int32_t(pcm.size());
    // Rewinds so that read() starts from the first sample after the whole stream has been decoded
    // here.
    ov_pcm_seek(&_stream->file, 0);
    _stream->bitstream = 0;
    // An empty stream gets no OpenAL buffer, and _length becomes 0.
    if (pcm.empty())
        return;

    ALenum format = _stream->info->channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    alGenBuffers(1, &_buffer);
    // The whole decoded sound goes into one OpenAL buffer, in the stream's own rate and in 16-bit
    // mono or stereo.
    alBufferData(_buffer, format, pcm.data(), ALsizei(pcm.size()), ALsizei(_stream->info->rate));
}

void OggSoundParser::get_format(SoundFormat& out) const
{
    out.format_tag = 1;
    // Channels and rate come from the stream info checked in the constructor. The byte rate, block
    // alignment and bits per sample are left at 0.
    out.channels = _stream->info->channels;
    out.sample_rate = std::int32_t(_stream->info->rate);
    out.byte_rate = 0;
    out.block_align = 0;
    out.bits_per_sample = 0;
}

// Always fills exactly count bytes. When the stream ends, it rewinds once and keeps decoding, and
// whatever is still missing is zero-filled. For example, with count 100 and 30 bytes left, the
// first call gets 30, then 0 triggers a rewind, and the remaining 70 come from the start.
void OggSoundParser::read(void* destination, std::int32_t count, std::int32_t)
{
    if (count <= 0)
        return;
    char* out = static_cast<char*>(destination);
    std::int32_t done = 0;
    bool restarted = false;
    while (done < count) {
        long got = ov_read(&_stream->file, out + done, count - done, kLittleEndian, kSixteenBit, kSigned,
                           &_stream->bitstream);
        if (got == OV_HOLE)
            continue;
        if (got > 0) {
            done += std::int32_t(got);
            // Any progress re-arms the rewind, so one long read can wrap around a short sound
            // several times. Only two ends in a row with no bytes between them stop the loop.
            restarted = false;
            continue;
        }
        // The end (or a damaged stream): start over once, as a looping sound does.
        if (got < 0 || restarted || ov_pcm_seek(&_stream->file, 0) != 0)
            break;
        restarted = true;
    }
    // This zero-fills what could not be decoded: the whole request when the stream is damaged or
    // empty, otherwise nothing.
    std::memset(out + done, 0, std::size_t(count - done));
}

}  // namespace vlx

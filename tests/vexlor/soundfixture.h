#pragma once
// Sound files made in memory for the sound-layer tests: WAV files chunk by
// chunk (sizes may lie, to make damaged files), a short Ogg Vorbis tone, a
// locator over named byte vectors and a store that records what was read.

#include "tools/mkdata/oggencoder.h"
#include "vectorstore.h"
#include "vexlor/archivelocator.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace soundtest {

using Bytes = std::vector<unsigned char>;

inline void put_u16(Bytes& out, std::uint32_t v)
{
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

inline void put_u32(Bytes& out, std::uint32_t v)
{
    put_u16(out, v & 0xFFFF);
    put_u16(out, v >> 16);
}

// One chunk: id, size (the body's own unless stated), body, pad byte for an
// odd body unless the size is stated.
inline Bytes chunk(const char* id, const Bytes& body, long stated_size = -1)
{
    Bytes out(id, id + 4);
    put_u32(out, stated_size < 0 ? std::uint32_t(body.size()) : std::uint32_t(stated_size));
    out.insert(out.end(), body.begin(), body.end());
    if (stated_size < 0 && body.size() % 2 == 1)
        out.push_back(0);
    return out;
}

inline Bytes fmt_body(int channels, int bits, int rate, std::size_t size = 16)
{
    Bytes body;
    put_u16(body, 1);
    put_u16(body, std::uint32_t(channels));
    put_u32(body, std::uint32_t(rate));
    put_u32(body, std::uint32_t(rate * channels * bits / 8));
    put_u16(body, std::uint32_t(channels * bits / 8));
    put_u16(body, std::uint32_t(bits));
    body.resize(size, 0);
    return body;
}

// "RIFF", the size of what follows (or a stated one), "WAVE", the chunks.
inline Bytes riff(const std::vector<Bytes>& chunks, long stated_size = -1)
{
    Bytes inner{'W', 'A', 'V', 'E'};
    for (const Bytes& c : chunks)
        inner.insert(inner.end(), c.begin(), c.end());
    Bytes out{'R', 'I', 'F', 'F'};
    put_u32(out, stated_size < 0 ? std::uint32_t(inner.size()) : std::uint32_t(stated_size));
    out.insert(out.end(), inner.begin(), inner.end());
    return out;
}

// Bytes 0, 1, 2 ... 255, 0, 1 ... : every position recognisable.
inline Bytes ramp(std::size_t count)
{
    Bytes out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = std::uint8_t(i);
    return out;
}

// A plain 16-bit sine tone.
inline Bytes sine16(int channels, int rate, double seconds, double hertz, double amplitude = 0.5)
{
    Bytes out;
    int frames = int(rate * seconds);
    for (int i = 0; i < frames; ++i) {
        auto v = std::int16_t(std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * hertz * i / rate)));
        for (int c = 0; c < channels; ++c)
            put_u16(out, std::uint16_t(v));
    }
    return out;
}

inline Bytes wav(int channels, int bits, int rate, const Bytes& pcm)
{
    return riff({chunk("fmt ", fmt_body(channels, bits, rate)), chunk("data", pcm)});
}

// A mono or stereo Ogg Vorbis sine of the given length.
inline Bytes ogg_tone(int channels, int rate, double seconds, double hertz)
{
    std::vector<float> samples(std::size_t(rate * seconds));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(0.5 * std::sin(2.0 * M_PI * hertz * double(i) / rate));
    const std::string bytes = encode_ogg_vorbis(samples, channels, rate, 0.3f);
    return Bytes(bytes.begin(), bytes.end());
}

// A store over bytes that remembers the furthest byte any read reached.
class WatchedStore : public test::VectorStore {
public:
    WatchedStore(Bytes* bytes, std::uint32_t* furthest) : test::VectorStore(bytes), _furthest(furthest) {}
    std::int32_t read(std::uint32_t offset, void* destination, std::int32_t length) override
    {
        std::int32_t got = test::VectorStore::read(offset, destination, length);
        if (got > 0 && offset + std::uint32_t(got) > *_furthest)
            *_furthest = offset + std::uint32_t(got);
        return got;
    }

private:
    std::uint32_t* _furthest;
};

// Files by name, kept by the locator; each find gives a fresh archive.
class MemoryLocator : public vlx::ArchiveLocator {
public:
    std::map<std::string, Bytes> files;
    std::uint32_t furthest_read = 0;   // over every archive handed out

    bool exists(const std::string& name) override { return files.count(name) != 0; }
    std::unique_ptr<vlx::Archive> find(const std::string& name) override
    {
        auto found = files.find(name);
        if (found == files.end())
            return nullptr;
        return std::make_unique<vlx::Archive>(name, new WatchedStore(&found->second, &furthest_read), 0,
                                              std::uint32_t(found->second.size()), false);
    }
    void set_path(const std::string&) override {}
};
}  // namespace soundtest

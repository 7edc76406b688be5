/*
 * Encodes mono sample data, copied into every channel, to an in-memory Ogg Vorbis file with
 * libvorbis. The three header packets are flushed onto their own pages first, then the samples are
 * analysed block by block and each packet is paged out as pages fill, with a last flush for the
 * final partial page. Every libvorbis and libogg state is cleared in reverse order of its setup
 * before the bytes are returned.
 */
#include "tools/mkdata/oggencoder.h"

#include "tools/mkdata/datawriter.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>

std::string encode_ogg_vorbis(const std::vector<float>& samples, int channels, int rate, float quality)
{
    vorbis_info info;
    vorbis_info_init(&info);
    // On refusal only the info has been set up, so it is the only state cleared before throwing.
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
        vorbis_info_clear(&info);
        throw MkdataError("libvorbisenc refused the Ogg Vorbis settings");
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);   // a fixed serial number: the same bytes every run

    std::string out;
    ogg_page page;
    // With flush false only full pages come out; flush true forces out whatever is buffered, even
    // a partial page.
    auto pages = [&](bool flush) {
        while (flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) {
            out.append(reinterpret_cast<const char*>(page.header), std::size_t(page.header_len));
            out.append(reinterpret_cast<const char*>(page.body), std::size_t(page.body_len));
        }
    };
    ogg_packet id, comments, codebooks;
    vorbis_analysis_headerout(&dsp, &comment, &id, &comments, &codebooks);
    ogg_stream_packetin(&stream, &id);
    ogg_stream_packetin(&stream, &comments);
    ogg_stream_packetin(&stream, &codebooks);
    // Flushing here puts the headers on pages of their own, before any audio page, as Ogg Vorbis
    // streams expect.
    pages(true);

    // The buffer has room for every sample per channel, and the same samples are copied into each
    // channel.
    float** buffer = vorbis_analysis_buffer(&dsp, int(samples.size()));
    for (int c = 0; c < channels; ++c)
        std::copy(samples.begin(), samples.end(), buffer[c]);
    vorbis_analysis_wrote(&dsp, int(samples.size()));
    // A zero-length write marks the end of input, so blockout keeps returning blocks until all
    // samples are drained.
    vorbis_analysis_wrote(&dsp, 0);
    ogg_packet packet;
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
        vorbis_analysis(&block, nullptr);
        vorbis_bitrate_addblock(&block);
        while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
            ogg_stream_packetin(&stream, &packet);
            pages(false);
        }
    }
    // The last flush writes the final partial page, which pageout alone would hold back.
    pages(true);

    // States are cleared in reverse order of their setup.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

/*
 * Turns a coverage function into a white TGA image: each pixel averages four clamped samples, and
 * its blue, green, red and alpha bytes all carry that mean, so colour equals alpha.
 */
#include "tools/mkdata/hudimages.h"

#include "tools/mkdata/imagewriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

std::string premultiplied_white_tga(int width, int height, Coverage coverage)
{
    PixelBytes pixels;
    pixels.reserve(std::size_t(width) * std::size_t(height) * 4);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                // Samples sit at the quarter and three-quarter points of the pixel, mapped to [-1,
                // 1]. For width 64, column 0 gives x of -0.992 and -0.977.
                const float x = (float(column) + 0.25f + 0.5f * float(k & 1)) / float(width) * 2.0f - 1.0f;
                const float y = (float(row) + 0.25f + 0.5f * float(k >> 1)) / float(height) * 2.0f - 1.0f;
                sum += std::clamp(coverage(x, y), 0.0f, 1.0f);
            }
            const auto level = std::uint8_t(std::lround(sum / 4.0f * 255.0f));
            pixels.insert(pixels.end(), 4, level);   // blue, green, red, alpha
        }
    return tga_bytes(vlx::ImageInfo{vlx::A8R8G8B8, width, height}, pixels);
}

/*
 * Saves the frame table as a uint32 count followed by the raw 40-byte records; an empty table
 * writes only the count.
 */
#include "vexlor/vertexanimation.h"

namespace vlx {

void VertexAnimationData::load(Archive& archive, ReferenceMap&)
{
    archive.read(&frames);
}

void VertexAnimationData::save(Archive& archive, ReferenceMap&) const
{
    std::uint32_t count = std::uint32_t(frames.size());
    archive.checked_write(&count, sizeof count);
    if (count != 0)
        archive.checked_write(frames.data(), std::uint32_t(frames.size() * sizeof(Frame)));
}

}  // namespace vlx

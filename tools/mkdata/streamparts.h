#pragma once
// Small pieces several sample streams are made of: a texture over a by-name
// image, and one ageing record of a particle's colour and size.

#include "vexlor/imageparser.h"
#include "vexlor/objectdatabase.h"
#include "vexlor/texture.h"
#include "vexlor/vertexanimation.h"

// A texture over the image named image (no extension), its parser first in
// the stream so the texture's reference resolves backward.
inline vlx::SimpleTexture* add_texture(vlx::ObjectDatabase& stream, const char* image)
{
    auto* parser = new vlx::GeneralImageParser(image);
    parser->set_name(image);
    stream.append(parser);
    auto* texture = new vlx::SimpleTexture(parser);
    stream.append(texture);
    return texture;
}

// A particle's colour and size at one age, over the whole image.
inline vlx::VertexAnimationData::Frame ageing_record(float red, float green, float blue, float alpha, float size)
{
    vlx::VertexAnimationData::Frame frame;
    frame.color[0] = red;
    frame.color[1] = green;
    frame.color[2] = blue;
    frame.color[3] = alpha;
    frame.size = size;
    frame.u = 0.0f;
    frame.v = 0.0f;
    frame.width = 1.0f;
    frame.height = 1.0f;
    return frame;
}

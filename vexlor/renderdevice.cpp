/*
 * Builds the RenderAPIException message and keeps the DeviceRegistry's set of devices current.
 * Each RenderDevice joins the set when it is constructed and leaves it when it is destroyed. The
 * registry's static release functions pass a dying resource to every device in that set.
 */
#include "vexlor/renderdevice.h"

#include <sstream>

namespace vlx {

namespace {

std::string compose_message(const std::string& message, std::int32_t code)
{
    std::ostringstream text;
    // The code is cast to unsigned, so a negative code prints as eight hex digits; for example, -1
    // gives ffffffff.
    text << message << "\nUnrecognized error code (" << std::hex << std::uint32_t(code) << ")";
    return text.str();
}

}  // namespace

RenderAPIException::RenderAPIException(const std::string& message, std::int32_t code)
    : std::runtime_error(compose_message(message, code)), _code(code)
{
}

RenderDevice::RenderDevice()
{
    DeviceRegistry::instance().devices.insert(this);
}

RenderDevice::~RenderDevice()
{
    DeviceRegistry::instance().devices.erase(this);
}

// A device's release must not add or remove devices; the set is walked as it is.
void DeviceRegistry::release_light(Light* light)
{
    // These functions are called from resource destructors, so instance() is reached only while a
    // registry exists.
    if (!exists())
        return;
    for (RenderDevice* device : instance().devices)
        device->release_light(light);
}

void DeviceRegistry::release_texture(Texture* texture)
{
    if (!exists())
        return;
    for (RenderDevice* device : instance().devices)
        device->release_texture(texture);
}

void DeviceRegistry::release_geometry(GeometryProducer* producer)
{
    if (!exists())
        return;
    for (RenderDevice* device : instance().devices)
        device->release_geometry(producer);
}

void DeviceRegistry::release_indices(IndexProducer* producer)
{
    if (!exists())
        return;
    for (RenderDevice* device : instance().devices)
        device->release_indices(producer);
}

}  // namespace vlx

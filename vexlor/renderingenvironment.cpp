/*
 * Keeps the single RenderingEnvironment reachable through a static pointer that the constructor
 * sets and the destructor clears.
 */
#include "vexlor/renderingenvironment.h"

#include "vexlor/assertion.h"

namespace vlx {

RenderingEnvironment* RenderingEnvironment::_instance = nullptr;

RenderingEnvironment::RenderingEnvironment()
{
    VLX_ASSERT(_instance == nullptr, "_instance==0");
    _instance = this;
}

RenderingEnvironment::~RenderingEnvironment()
{
    // Only the registered environment clears the pointer.
    if (_instance == this)
        _instance = nullptr;
}

RenderingEnvironment& RenderingEnvironment::instance()
{
    VLX_ASSERT(_instance != nullptr, "_instance!=0");
    return *_instance;
}

}  // namespace vlx

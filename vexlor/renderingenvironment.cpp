#include "vexlor/renderingenvironment.h"

#include "vexlor/assertion.h"

namespace vlx {

RenderingEnvironment* RenderingEnvironment::_instance = nullptr;

RenderingEnvironment::RenderingEnvironment()
{
    if (_instance != nullptr)
        throw AssertionException("_instance==0", "vexlor/executebuffer", 26);
    _instance = this;
}

RenderingEnvironment::~RenderingEnvironment()
{
    if (_instance == this)
        _instance = nullptr;
}

RenderingEnvironment& RenderingEnvironment::instance()
{
    if (_instance == nullptr)
        throw AssertionException("_instance!=0", "vexlor/executebuffer", 19);
    return *_instance;
}

}  // namespace vlx

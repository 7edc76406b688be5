/*
 * Keeps one process-wide map from class id to creator function. create looks the id up and calls
 * its creator, or gives null for an unknown id, and registering an id a second time leaves the
 * first creator in place.
 */
#include "vexlor/objectfactory.h"

namespace vlx {

ObjectFactory& ObjectFactory::instance()
{
    static ObjectFactory factory;
    return factory;
}

PersistentObject* ObjectFactory::create(std::uint32_t class_id) const
{
    auto found = _creators.find(class_id);
    return found == _creators.end() ? nullptr : found->second();
}

void ObjectFactory::register_class(std::uint32_t class_id, Creator creator)
{
    _creators.emplace(class_id, creator);
}

void ObjectFactory::unregister_class(std::uint32_t class_id)
{
    _creators.erase(class_id);
}

}  // namespace vlx

#pragma once
// Creates an empty object of the right class from the class id found in an
// object stream. The engine's start-up registers its classes; the network
// messages register their own. Registrations happen before streams are
// loaded; lookups may then run on any thread.

#include <cstdint>
#include <map>

namespace vlx {

class PersistentObject;

class ObjectFactory {
public:
    // A new, empty object (for a class with several bases: the address of
    // its PersistentObject part), owned by the caller.
    using Creator = PersistentObject* (*)();

    // The one registry, built on first call, gone at process exit.
    static ObjectFactory& instance();

    // Null when the id is not registered.
    PersistentObject* create(std::uint32_t class_id) const;
    // An id registered already keeps its first creator.
    void register_class(std::uint32_t class_id, Creator creator);
    void unregister_class(std::uint32_t class_id);

    ObjectFactory(const ObjectFactory&) = delete;
    ObjectFactory& operator=(const ObjectFactory&) = delete;

private:
    ObjectFactory() = default;

    std::map<std::uint32_t, Creator> _creators;
};

// The usual creator: a default-made T.
template <class T>
PersistentObject* create_object()
{
    return new T();
}

}  // namespace vlx

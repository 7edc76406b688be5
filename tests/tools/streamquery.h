#pragma once
// Looking through a loaded object stream by class and by name, for the
// audits of the sample data.

#include "vexlor/objectdatabase.h"

#include <string>
#include <vector>

namespace test {

// Every object of the stream that is a T, in stream order.
template <class T>
std::vector<T*> all_of(const vlx::ObjectDatabase& objects)
{
    std::vector<T*> found;
    for (vlx::PersistentObject* object : objects.objects())
        if (auto* t = dynamic_cast<T*>(object))
            found.push_back(t);
    return found;
}

// The first T of the stream with that name, or null.
template <class T>
T* named_in(const vlx::ObjectDatabase& objects, const std::string& name)
{
    for (T* t : all_of<T>(objects))
        if (t->name() == name)
            return t;
    return nullptr;
}

}  // namespace test

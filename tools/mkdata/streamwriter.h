#pragma once
// Writes object streams for the sample data through the engine's own
// ObjectDatabase::save_content and each class's save.

#include "tools/mkdata/datawriter.h"

#include <string>

namespace vlx {
class ObjectDatabase;
}

// Saves every object of the database as one stream under name (below the
// data root). Throws MkdataError when the engine's writer fails.
void write_object_stream(const DataWriter& writer, const std::string& name, const vlx::ObjectDatabase& objects);

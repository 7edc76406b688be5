/*
 * Runs every builder in data_builders in table order through one shared writer, prefixing any
 * MkdataError with that builder's name.
 */
#include "tools/mkdata/sampledata.h"

void build_sample_data(const std::string& root)
{
    DataWriter writer(root);
    for (const DataBuilder& builder : data_builders) {
        try {
            builder.build(writer);
        } catch (const MkdataError& error) {
            // The rethrow ends the loop, so no later builder runs after a failure.
            throw MkdataError(std::string(builder.name) + ": " + error.what());
        }
    }
}

#pragma once
// Small helpers of the game's sound and file code, used by the speeders'
// motion, the speeder catalogue and the track.

#include "vexlor/matrix4.h"
#include "vexlor/vector.h"

#include <list>
#include <string>

// The rotation between two unit vectors: as a rotation of column vectors
// (M·v) it turns from onto to; with the engine's row vectors (v·M) it turns
// to onto from. Translation and the corner element are 0. Parallel vectors
// give the identity rotation; opposite ones a half turn about an axis at right
// angles to them.
vlx::Matrix4 rotation_from_to(const vlx::Vector3& from, const vlx::Vector3& to);

// The names the data directory's search answers for a directory path and a
// wildcard name ("Speeders\Bodies\*.vexlor"), in search order. Files are
// always listed; directories only when include_directories is set and their
// name does not begin with '.'.
std::list<std::string> list_directory(const std::string& pattern, bool include_directories);

// The characters after the last '\' or '/' up to the last '.' that follows them.
std::string base_name(const std::string& path);

/*
 * Three independent helpers: a rotation between two vectors by Rodrigues' formula, a wildcard
 * directory listing over the platform search, and a path's bare file name.
 */
#include "quellario/base/gameutilities.h"

#include "vexlor/platform.h"

#include <cmath>

namespace {

// Rows 0 to 2 of the rotation for a·b = c and a × b = (x, y, z).
vlx::Matrix4 rotation_matrix(float c, float x, float y, float z, float h)
{
    // Fills only the upper-left 3×3 block, row-major with a row stride of 4.
    vlx::Matrix4 m;
    const float rows[3][3] = {
        {c + h * x * x, h * x * y - z, h * x * z + y},
        {h * x * y + z, c + h * y * y, h * y * z - x},
        {h * x * z - y, h * y * z + x, c + h * z * z},
    };
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            m.m[row * 4 + column] = rows[row][column];
    return m;
}

}  // namespace

vlx::Matrix4 rotation_from_to(const vlx::Vector3& from, const vlx::Vector3& to)
{
    const float c = vlx::dot(from, to);
    const vlx::Vector3 axis = vlx::cross(from, to);
    // For unit vectors this is sin²θ, so h = (1−c)/sin²θ; from (1,0,0) to (0,1,0) gives c = 0, h =
    // 1 and rows (0,−1,0), (1,0,0), (0,0,1).
    const float sine_squared = vlx::dot(axis, axis);
    if (sine_squared > 1e-12f)
        return rotation_matrix(c, axis.x, axis.y, axis.z, (1.0f - c) / sine_squared);
    // Parallel vectors: c = 1 and h = 0 give the identity.
    if (c > 0.0f)
        return rotation_matrix(1.0f, 0.0f, 0.0f, 0.0f, 0.0f);

    // Opposite: a half turn about a unit axis n at right angles to from,
    // which is 2·n·nᵀ − I (the same formula with c = −1, sin = 0, h = 2).
    const vlx::Vector3 helper = std::fabs(from.x) < 0.9f ? vlx::Vector3{1.0f, 0.0f, 0.0f} : vlx::Vector3{0.0f, 1.0f, 0.0f};
    // The helper is x unless from lies near x, so the cross product cannot vanish before it is
    // normalized.
    const vlx::Vector3 n = vlx::normalized(vlx::cross(from, helper));
    vlx::Matrix4 m;
    const float v[3] = {n.x, n.y, n.z};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            m.m[row * 4 + column] = 2.0f * v[row] * v[column] - (row == column ? 1.0f : 0.0f);
    return m;
}

std::list<std::string> list_directory(const std::string& pattern, bool include_directories)
{
    std::list<std::string> names;
    vlx::FindData entry;
    vlx::SearchHandle* search = vlx::find_first_file(pattern.c_str(), &entry);
    // No match gives an empty list and leaves no handle to close.
    if (!search)
        return names;
    do {
        // Skips . and .. along with every other dot-named directory.
        if (entry.kind != vlx::FIND_KIND_DIRECTORY)
            names.emplace_back(entry.name);
        else if (include_directories && entry.name[0] != '.')
            names.emplace_back(entry.name);
    } while (vlx::find_next_file(search, &entry));
    vlx::find_close(search);
    return names;
}

std::string base_name(const std::string& path)
{
    const std::size_t slash = path.find_last_of("\\/");
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    // A dot before the last separator belongs to a folder: "dir.x/file" gives start 6 and dot 3,
    // so the result is "file".
    const std::size_t end = dot == std::string::npos || dot < start ? path.size() : dot;
    return path.substr(start, end - start);
}

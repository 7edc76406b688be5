#pragma once
// The basic types and result codes shared by the OpenPlay and NetSprocket
// calls of our networking layer.

#include <cstdint>

using NMErr = int32_t;
using NMUInt32 = uint32_t;

inline constexpr NMErr kNMNoError = 0;
// The values of the error codes are our own; callers compare against the names.
// A call that needs OpenPlay was made before initialize_openplay or after release_openplay.
inline constexpr NMErr kNMNotInitializedErr = -30001;
// NSpInitialize was called while NetSprocket was already running.
inline constexpr NMErr kNSpAlreadyInitializedErr = -30002;

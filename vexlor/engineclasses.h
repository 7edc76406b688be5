#pragma once
// The engine's persistent classes, made known to the ObjectFactory so that
// object streams can create them by class id.

namespace vlx {

// Registers every engine class in the engine's fixed order. A class id that
// is registered already (by the game, say) keeps its first creator, so
// calling this twice changes nothing.
void register_engine_classes();

}  // namespace vlx

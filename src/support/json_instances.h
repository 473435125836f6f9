#pragma once
// The two JSON document types are instantiated once, in json_instances.cpp, instead of in every unit
// that uses them: their members take most of the code generation of such a unit otherwise. The
// precompiled header brings this in beside the JSON library, so every unit sees it.

#include <nlohmann/json.hpp>

extern template class nlohmann::basic_json<>;
extern template class nlohmann::basic_json<nlohmann::ordered_map>;

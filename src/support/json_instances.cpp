/*
 * Supplies the member definitions that the header's extern template declarations promise the
 * linker.
 */
#include "json_instances.h"

template class nlohmann::basic_json<>;
template class nlohmann::basic_json<nlohmann::ordered_map>;

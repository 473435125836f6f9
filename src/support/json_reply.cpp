#include "json_reply.h"

namespace pelmor::support {

std::string write_json_reply(const nlohmann::ordered_json& reply) {
  // nlohmann writes non-finite numbers as null on its own; `replace` keeps dump() from throwing.
  return reply.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace pelmor::support

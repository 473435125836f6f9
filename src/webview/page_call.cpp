/*
 * Reads a posted script object into a plain call record, checking the type of each property
 * instead of converting it. The two ids are read first, because without them no answer could be
 * delivered. Later faults are recorded in the call as a refusal.
 */
#include "webview/page_call.h"

#include "webview/gobject_ptr.h"

namespace pelmor::webview {
namespace {

// A missing property comes back as an undefined value, so it fails the string test like any other
// type.
std::optional<std::string> string_property(JSCValue* object, const char* name) {
  GObjectPtr<JSCValue> value(jsc_value_object_get_property(object, name));
  if (!jsc_value_is_string(value.get())) return std::nullopt;
  GCharPtr text(jsc_value_to_string(value.get()));
  return std::string(text.get());
}

// Callback ids are whole numbers that a double holds exactly.
std::optional<std::uint64_t> id_property(JSCValue* object, const char* name) {
  GObjectPtr<JSCValue> value(jsc_value_object_get_property(object, name));
  if (!jsc_value_is_number(value.get())) return std::nullopt;
  const double number = jsc_value_to_double(value.get());
  // Written as a negated range so that NaN is refused too. The range is tested before the cast,
  // which is undefined for values out of range; then 1.5 would become 1, differ and be refused.
  if (!(number >= 0 && number <= 9007199254740991.0) ||
      number != static_cast<double>(static_cast<std::uint64_t>(number))) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(number);
}

}  // namespace

std::optional<PageCall> read_page_call(JSCValue* message) {
  if (!jsc_value_is_object(message)) return std::nullopt;
  auto callback = id_property(message, "callback");
  auto error = id_property(message, "error");
  if (!callback || !error) return std::nullopt;
  auto command = string_property(message, "cmd");
  auto payload = string_property(message, "payload");
  PageCall call{
      .command = command.value_or(""), .callback = *callback, .error = *error, .payload_json = payload.value_or("")};
  // The command is tested first, since the second message quotes its name.
  if (!command) {
    call.refusal = "invalid message: the command name is not text";
  } else if (!payload) {
    call.refusal = "invalid message for command `" + *command + "`: the arguments are not JSON text";
  }
  return call;
}

}  // namespace pelmor::webview

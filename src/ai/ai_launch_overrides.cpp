/*
 * Turns environment entries into a checked record of AI settings and picks the key for a provider
 * from it. Entries pass from the process's list through a UTF-8 filter into a map by name. A
 * short-lived reader then trims and converts each PELMOR_AI_ variable, and writes the name of the
 * first unusable one into the record. The providers' own variables are copied afterwards without
 * such checks, so a blank one is kept as empty text and not reported. Key selection works on the
 * finished record alone and reads no environment.
 */
#include "ai/ai_launch_overrides.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

#include "ai/iam_credentials.h"
#include "support/ascii_characters.h"
#include "support/bounded_file.h"
#include "support/decimal_text.h"
#include "support/json_writer.h"
#include "support/strict_json.h"
#include "support/unicode_case.h"
#include "support/utf8_decoder.h"
#include "support/white_space.h"

// POSIX leaves the declaration of this variable to the program that uses it.
extern char** environ;

namespace pelmor::ai {

namespace {

namespace fs = std::filesystem;
using Variables = std::map<std::string, std::string>;

// Far beyond any instruction text; a larger file is refused unread.
constexpr std::size_t prompt_file_limit = std::size_t{256} * 1024;

// A view over one of the tables below. Callers name the enumeration explicitly, because it cannot
// be deduced from a plain array.
template <typename Enum>
using AcceptedForms = std::span<const std::pair<std::string_view, Enum>>;

// The texts on the left must be written as compact() leaves them: lower case, without spaces,
// hyphens or low lines. An entry such as "lm-studio" would never match. Several spellings may lead
// to one provider.
constexpr std::pair<std::string_view, AiProvider> provider_forms[] = {
    {"disabled", AiProvider::disabled},
    {"openai", AiProvider::open_ai},
    {"chatgpt", AiProvider::chat_gpt},
    {"claude", AiProvider::claude},
    {"anthropic", AiProvider::claude},
    {"bedrock", AiProvider::bedrock},
    {"amazonbedrock", AiProvider::bedrock},
    {"mistral", AiProvider::mistral},
    {"gemini", AiProvider::google_gemini},
    {"googlegemini", AiProvider::google_gemini},
    {"openrouter", AiProvider::open_router},
    {"azure", AiProvider::azure_open_ai},
    {"azureopenai", AiProvider::azure_open_ai},
    {"ollama", AiProvider::ollama},
    {"lmstudio", AiProvider::lm_studio},
    {"custom", AiProvider::open_ai_compatible},
    {"openaicompatible", AiProvider::open_ai_compatible},
};

// Turning reasoning off and leaving it to the provider are separate choices: "none" gives off,
// while "Provider Default" is compacted to "providerdefault" and gives provider_default.
constexpr std::pair<std::string_view, AiReasoningPreference> reasoning_forms[] = {
    {"auto", AiReasoningPreference::automatic},
    {"automatic", AiReasoningPreference::automatic},
    {"off", AiReasoningPreference::off},
    {"none", AiReasoningPreference::off},
    {"disabled", AiReasoningPreference::off},
    {"default", AiReasoningPreference::provider_default},
    {"providerdefault", AiReasoningPreference::provider_default},
    {"low", AiReasoningPreference::low},
    {"medium", AiReasoningPreference::medium},
    {"high", AiReasoningPreference::high},
};

constexpr std::pair<std::string_view, AiApiStyle> api_style_forms[] = {
    {"chat", AiApiStyle::chat_completions},
    {"chatcompletions", AiApiStyle::chat_completions},
    {"responses", AiApiStyle::responses},
};

// "AWS SigV4" becomes "awssigv4" and "api-key" becomes "apikey" before the lookup.
constexpr std::pair<std::string_view, AiAuthMode> auth_mode_forms[] = {
    {"bearer", AiAuthMode::bearer},    {"header", AiAuthMode::header},       {"apikey", AiAuthMode::header},
    {"sigv4", AiAuthMode::aws_sig_v4}, {"awssigv4", AiAuthMode::aws_sig_v4}, {"none", AiAuthMode::none},
};

constexpr std::pair<std::string_view, OpenRouterPrivacy> privacy_forms[] = {
    {"deny", OpenRouterPrivacy::no_data_collection}, {"nodatacollection", OpenRouterPrivacy::no_data_collection},
    {"zdr", OpenRouterPrivacy::strict_zdr},          {"strictzdr", OpenRouterPrivacy::strict_zdr},
    {"default", OpenRouterPrivacy::account_default}, {"accountdefault", OpenRouterPrivacy::account_default},
};

// The providers' own variables, in the order they are read.
struct StandardVariables {
  AiProvider provider;
  // Name of the variable that holds the key, not the key itself.
  std::string_view key;
  std::string_view endpoint;  // empty: none
};

// Each provider has one row, since the row's provider is the key under which values are stored; a
// second row for the same provider would overwrite the first one's value. The alternative name for
// the Gemini key is handled in read_standard_variables.
constexpr StandardVariables standard_variables[] = {
    {AiProvider::open_ai, "OPENAI_API_KEY", "OPENAI_BASE_URL"},
    {AiProvider::claude, "ANTHROPIC_API_KEY", "ANTHROPIC_BASE_URL"},
    {AiProvider::bedrock, "AWS_BEARER_TOKEN_BEDROCK", "AWS_BEDROCK_RUNTIME_ENDPOINT"},
    {AiProvider::mistral, "MISTRAL_API_KEY", "MISTRAL_BASE_URL"},
    {AiProvider::open_router, "OPENROUTER_API_KEY", "OPENROUTER_BASE_URL"},
    {AiProvider::azure_open_ai, "AZURE_OPENAI_API_KEY", "AZURE_OPENAI_ENDPOINT"},
    {AiProvider::google_gemini, "GEMINI_API_KEY", ""},
};

// Headers that the request itself owns, or that carry credentials of their own.
constexpr std::string_view reserved_headers[] = {
    "host", "cookie", "authorization", "content-length", "transfer-encoding", "proxy-authorization"};

// The value without white space at its ends, without spaces, hyphens and low lines inside, in
// Unicode lower case: "LM Studio" and "lm_studio" alike give "lmstudio".
std::string compact(std::string_view value) {
  // Only the ends lose every kind of white space; inside, just the three listed characters are
  // dropped, so a tab in the middle stays and prevents a match.
  std::string kept;
  for (const char c : support::trim_white_space(value)) {
    if (c != ' ' && c != '-' && c != '_') kept += c;
  }
  // The empty result equals no accepted form, so the caller refuses the value.
  if (!support::is_valid_utf8(kept)) return {};
  return support::unicode_lower_case(kept);
}

bool is_token_character(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // The view built from the literal excludes its closing zero byte, so a NUL character is not
  // accepted as a token character.
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// A field name of HTTP: a token of RFC 9110.
bool is_header_name(std::string_view text) { return !text.empty() && std::ranges::all_of(text, is_token_character); }

// A field value of HTTP: no control character but the tab.
bool is_header_value(std::string_view text) {
  // The bytes of non-ASCII characters pass. The cast is needed for them: where char is signed they
  // are negative, and a plain comparison with 0x20 would take them for control characters.
  return std::ranges::none_of(text, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
  });
}

// Three outcomes: true, false, or nothing for any other word. "Yes" gives true, "OFF" gives false,
// and "y" gives nothing, which parse_value reports as unusable.
std::optional<bool> parse_bool(std::string_view value) {
  const std::string lower = support::ascii_lowered(value);
  for (const char* yes : {"1", "true", "yes", "on"}) {
    if (lower == yes) return true;
  }
  for (const char* no : {"0", "false", "no", "off"}) {
    if (lower == no) return false;
  }
  return std::nullopt;
}

// Decimal digits with an optional "+", within [lowest, highest].
std::optional<std::uint32_t> parse_bounded(std::string_view value, std::uint32_t lowest, std::uint32_t highest) {
  // std::from_chars does not take a leading plus. Only one is removed, so "++8" becomes "+8" and
  // fails the digit check.
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty() || !std::ranges::all_of(value, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint32_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  // Digits alone do not make the number fit: "4294967296" passes the check above, but is out of
  // range for 32 bits and is refused here instead of wrapping.
  if (error != std::errc{} || end != value.data() + value.size()) return std::nullopt;
  if (number < lowest || number > highest) return std::nullopt;
  return number;
}

// Both ends are included: "8" and "+1024" are taken, "7" and "1025" are refused rather than moved
// to the nearest limit.
std::optional<std::uint32_t> parse_context_limit(std::string_view value) { return parse_bounded(value, 8, 1024); }

std::optional<std::uint32_t> parse_output_tokens(std::string_view value) { return parse_bounded(value, 1, 65536); }

// All or nothing: one unusable member makes the whole object unusable, so a part of the headers is
// never taken. An empty object is usable and gives an empty map, which differs from an absent
// value.
std::optional<std::map<std::string, std::string>> parse_header_object(std::string_view value) {
  // The root object is a map: the later of two equal names counts.
  const auto document = support::parse_strict_json(value, {.later_key_wins_at = {support::JsonPath{}}});
  if (!document || !document->is_object()) return std::nullopt;
  std::map<std::string, std::string> headers;
  for (const auto& [name, member] : document->items()) {
    if (!member.is_string()) return std::nullopt;
    // Header names are compared without regard to case, so "Host" and "HOST" are both found as
    // "host". The name is stored as it was written.
    const std::string lower = support::ascii_lowered(name);
    if (std::ranges::find(reserved_headers, lower) != std::end(reserved_headers)) return std::nullopt;
    if (!is_header_name(name)) return std::nullopt;
    const auto& text = member.get_ref<const std::string&>();
    if (!is_header_value(text)) return std::nullopt;
    headers.emplace(name, text);
  }
  return headers;
}

// Looks variables up by name and converts them. It holds references only, so the map, the folder
// and the record that owns the invalid name must outlive it. Except for the header object, values
// take the path of trimmed(), a converter and, on failure, refuse().
class Reader {
 public:
  Reader(const Variables& variables, const fs::path& folder, std::optional<std::string>& invalid)
      : variables_(variables), folder_(folder), invalid_(invalid) {}

  // An unset variable gives nothing and is no error. A blank one is refused in trimmed(), and one
  // the converter rejects is refused here. The converter must return an optional, whose type
  // becomes the result, and it may count on text that is not empty. It must copy what it keeps,
  // since its argument is a view into the map.
  template <typename Convert>
  auto parse_value(std::string_view name, Convert convert) -> decltype(convert(std::string_view())) {
    const auto value = trimmed(name);
    if (!value) return std::nullopt;
    auto converted = convert(*value);
    if (!converted) refuse(name);
    return converted;
  }

  // Any text that is not blank is accepted; an endpoint, for instance, is not checked as a URL
  // here.
  std::optional<std::string> string_value(std::string_view name) {
    return parse_value(name, [](std::string_view value) { return std::optional<std::string>(value); });
  }

  // Below the endpoint: "/" first, and neither a query nor a fragment.
  std::optional<std::string> path_value(std::string_view name) {
    return parse_value(name, [](std::string_view value) -> std::optional<std::string> {
      // "/v1/chat" passes; "v1/chat" and "/v1?x=1" are refused.
      if (!value.starts_with('/') || value.find_first_of("?#") != std::string_view::npos) return std::nullopt;
      return std::string(value);
    });
  }

  std::optional<std::string> header_name_value(std::string_view name) {
    return parse_value(name, [](std::string_view value) -> std::optional<std::string> {
      if (!is_header_name(value)) return std::nullopt;
      return std::string(value);
    });
  }

  std::optional<std::string> member_name_value(std::string_view name) {
    return parse_value(name, [](std::string_view value) -> std::optional<std::string> {
      // Names are limited to ASCII letters, digits and low lines. The empty text would satisfy
      // all_of, but parse_value never hands one over.
      const bool plain = std::ranges::all_of(value, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
      });
      if (!plain) return std::nullopt;
      return std::string(value);
    });
  }

  // A number of zero or more, kept as the text it was written as.
  std::optional<std::string> price_value(std::string_view name) {
    return parse_value(name, [](std::string_view value) -> std::optional<std::string> {
      // The number serves the check alone. Returning the text keeps its digits: "0.50" stays
      // "0.50" and does not pass through a binary fraction.
      const auto number = support::parse_decimal_text(value);
      if (!number || std::isnan(*number) || *number < 0) return std::nullopt;
      return std::string(value);
    });
  }

  // The whole text of a small UTF-8 file that holds more than white space.
  std::optional<std::string> prompt_file_value(std::string_view name) {
    return parse_value(name, [this](std::string_view value) -> std::optional<std::string> {
      fs::path file(value);
      // A relative path is joined to the folder given to the reader, so tests and callers of
      // from_values can choose it; an absolute path is used unchanged.
      if (file.is_relative()) file = folder_ / file;
      auto text = support::read_small_text_file(file, prompt_file_limit);
      // The trimmed text is used for the blank test only. The text returned keeps its white space
      // and line ends.
      if (!text || support::trim_white_space(*text).empty()) return std::nullopt;
      return text;
    });
  }

  template <typename Enum>
  std::optional<Enum> enumeration_value(std::string_view name, AcceptedForms<Enum> forms) {
    return parse_value(name, [forms](std::string_view value) -> std::optional<Enum> {
      // The table is searched with the compacted value, so "Chat-Completions" finds
      // "chatcompletions". The comparison is for the whole text; a mere beginning such as
      // "chatcomp" is refused.
      const std::string compacted = compact(value);
      const auto found = std::ranges::find(forms, compacted, &std::pair<std::string_view, Enum>::first);
      if (found == forms.end()) return std::nullopt;
      return found->second;
    });
  }

  // Handed to the JSON reader as it is: the reader passes over white space around the document.
  std::optional<std::map<std::string, std::string>> header_object_value(std::string_view name) {
    // This lookup goes round trimmed(), so a blank value reaches the JSON reader, yields no
    // document and is refused there like other malformed text.
    const auto found = variables_.find(std::string(name));
    if (found == variables_.end()) return std::nullopt;
    auto headers = parse_header_object(found->second);
    if (!headers) refuse(name);
    return headers;
  }

 private:
  // The value of `name` without white space at its ends; nothing when it is not set. A value with
  // nothing else is refused: an empty variable does not unset anything.
  std::optional<std::string_view> trimmed(std::string_view name) {
    // The map is keyed by std::string without a transparent comparison, so the view has to be
    // copied for the lookup.
    const auto found = variables_.find(std::string(name));
    if (found == variables_.end()) return std::nullopt;
    const std::string_view value = support::trim_white_space(found->second);
    if (value.empty()) {
      refuse(name);
      return std::nullopt;
    }
    return value;
  }

  // Only the first name is kept, and reading goes on afterwards. With a bad provider and a blank
  // model, the provider's variable is reported, both fields stay absent and the remaining fields
  // are still filled.
  void refuse(std::string_view name) {
    if (!invalid_) invalid_ = std::string(name);
  }

  const Variables& variables_;
  const fs::path& folder_;
  // Refers to the record's own field, so a refusal shows in the record at once.
  std::optional<std::string>& invalid_;
};

// Gives one JSON document, so that the separate variables can travel as a single key text. Both
// the access key and the secret must be set and not blank; otherwise there is nothing, and no
// variable is reported as invalid.
std::optional<std::string> aws_credentials_of(const Variables& variables) {
  const auto access_key = variables.find("AWS_ACCESS_KEY_ID");
  const auto secret = variables.find("AWS_SECRET_ACCESS_KEY");
  if (access_key == variables.end() || secret == variables.end()) return std::nullopt;
  const std::string_view access_key_text = support::trim_white_space(access_key->second);
  const std::string_view secret_text = support::trim_white_space(secret->second);
  if (access_key_text.empty() || secret_text.empty()) return std::nullopt;
  support::JsonWriter writer;
  writer.begin_object();
  writer.key("accessKeyId");
  writer.string(access_key_text);
  writer.key("secretAccessKey");
  writer.string(secret_text);
  writer.key("sessionToken");
  // An unset session token is written as null, a blank one as an empty string.
  if (const auto token = variables.find("AWS_SESSION_TOKEN"); token != variables.end()) {
    writer.string(support::trim_white_space(token->second));
  } else {
    writer.null_value();
  }
  writer.end_object();
  return writer.take();
}

// Copies the providers' variables into the record. These values do not pass through the reader, so
// they never set invalid_variable.
void read_standard_variables(const Variables& variables, AiLaunchOverrides& overrides) {
  // Returns whether the variable is set, not whether it has content. A blank value is stored as
  // empty text and counts as set, which the Gemini rule below relies on.
  auto put = [&](std::map<AiProvider, NamedValue>& into, AiProvider provider, std::string_view name) {
    const auto found = variables.find(std::string(name));
    if (found == variables.end()) return false;
    into[provider] = {std::string(name), std::string(support::trim_white_space(found->second))};
    return true;
  };
  for (const StandardVariables& row : standard_variables) {
    // GEMINI_API_KEY, once set, hides GOOGLE_API_KEY even when it is blank.
    if (!put(overrides.provider_api_keys, row.provider, row.key) && row.provider == AiProvider::google_gemini) {
      put(overrides.provider_api_keys, row.provider, "GOOGLE_API_KEY");
    }
  }
  overrides.aws_credentials = aws_credentials_of(variables);
  for (const StandardVariables& row : standard_variables) {
    // A row without an endpoint variable is skipped, so Gemini gets no entry in the endpoint map.
    if (!row.endpoint.empty()) put(overrides.provider_endpoints, row.provider, row.endpoint);
  }
}

}  // namespace

AiLaunchOverrides AiLaunchOverrides::from_process() {
  EnvironmentPairs pairs;
  // The list ends with a null entry, and the list pointer itself may be null when the environment
  // has been cleared.
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // The split is at the first equals sign, so "A=b=c" gives the name "A" and the value "b=c". An
    // entry without one is no variable and is passed over.
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    pairs.emplace_back(text.substr(0, equals), text.substr(equals + 1));
  }
  // With an error code, current_path does not throw when the working directory cannot be found; it
  // gives an empty path. A relative prompt file then simply stays relative.
  std::error_code ignored;
  return from_values(pairs, fs::current_path(ignored));
}

AiLaunchOverrides AiLaunchOverrides::from_values(const EnvironmentPairs& pairs, const fs::path& folder) {
  Variables variables;
  for (const auto& [name, value] : pairs) {
    // The check comes before the insertion, so a later pair with broken bytes does not displace an
    // earlier usable one of the same name.
    if (!support::is_valid_utf8(name) || !support::is_valid_utf8(value)) continue;
    // Plain insert would keep the earlier of two equal names; this keeps the later.
    variables.insert_or_assign(name, value);
  }
  return parse(variables, folder);
}

// Expects names and values that were already filtered, and does not look at the process's
// environment itself. Prompt files are read during this call, so later changes to them have no
// effect on the record.
AiLaunchOverrides AiLaunchOverrides::parse(const Variables& variables, const fs::path& folder) {
  AiLaunchOverrides o;
  // The reader is bound to the field of this very record, and is used only while the record is
  // being filled.
  Reader read(variables, folder, o.invalid_variable);
  // In this order: it decides which of several bad variables is reported.
  o.enabled = read.parse_value("PELMOR_AI_ENABLED", parse_bool);
  o.provider = read.enumeration_value<AiProvider>("PELMOR_AI_PROVIDER", provider_forms);
  o.endpoint = read.string_value("PELMOR_AI_ENDPOINT");
  o.model = read.string_value("PELMOR_AI_MODEL");
  o.commit_model = read.string_value("PELMOR_AI_COMMIT_MODEL");
  o.explicit_api_key = read.string_value("PELMOR_AI_API_KEY");
  o.reasoning = read.enumeration_value<AiReasoningPreference>("PELMOR_AI_REASONING", reasoning_forms);
  o.api_style = read.enumeration_value<AiApiStyle>("PELMOR_AI_API_STYLE", api_style_forms);
  o.request_path = read.path_value("PELMOR_AI_REQUEST_PATH");
  o.models_path = read.path_value("PELMOR_AI_MODELS_PATH");
  o.auth_mode = read.enumeration_value<AiAuthMode>("PELMOR_AI_AUTH_MODE", auth_mode_forms);
  o.auth_header = read.header_name_value("PELMOR_AI_AUTH_HEADER");
  o.max_tokens_field = read.member_name_value("PELMOR_AI_MAX_TOKENS_FIELD");
  // The one variable read without trimmed().
  o.extra_headers = read.header_object_value("PELMOR_AI_EXTRA_HEADERS_JSON");
  o.azure_deployment = read.string_value("PELMOR_AI_AZURE_DEPLOYMENT");
  o.azure_api_version = read.string_value("PELMOR_AI_AZURE_API_VERSION");
  o.openrouter_privacy = read.enumeration_value<OpenRouterPrivacy>("PELMOR_AI_OPENROUTER_PRIVACY", privacy_forms);
  o.openrouter_allow_fallbacks = read.parse_value("PELMOR_AI_OPENROUTER_ALLOW_FALLBACKS", parse_bool);
  o.openrouter_require_parameters = read.parse_value("PELMOR_AI_OPENROUTER_REQUIRE_PARAMETERS", parse_bool);
  o.openrouter_max_prompt_price = read.price_value("PELMOR_AI_OPENROUTER_MAX_PROMPT_PRICE");
  o.openrouter_max_completion_price = read.price_value("PELMOR_AI_OPENROUTER_MAX_COMPLETION_PRICE");
  o.commit_context_limit_kib = read.parse_value("PELMOR_AI_COMMIT_CONTEXT_LIMIT_KIB", parse_context_limit);
  o.conflict_context_limit_kib = read.parse_value("PELMOR_AI_CONFLICT_CONTEXT_LIMIT_KIB", parse_context_limit);
  o.commit_max_tokens = read.parse_value("PELMOR_AI_COMMIT_MAX_TOKENS", parse_output_tokens);
  o.conflict_max_tokens = read.parse_value("PELMOR_AI_CONFLICT_MAX_TOKENS", parse_output_tokens);
  o.commit_prompt = read.prompt_file_value("PELMOR_AI_COMMIT_PROMPT_FILE");
  o.conflict_prompt = read.prompt_file_value("PELMOR_AI_CONFLICT_PROMPT_FILE");
  o.include_commit_history = read.parse_value("PELMOR_AI_INCLUDE_COMMIT_HISTORY", parse_bool);
  // Comes last and leaves invalid_variable alone, so its place does not affect which variable is
  // reported.
  read_standard_variables(variables, o);
  return o;
}

// For most providers the explicit key wins over the provider's own variable, and the mode plays no
// part. Bedrock differs, because its key may be a token or a credentials document, and the mode
// decides which kind fits.
std::optional<std::string> AiLaunchOverrides::api_key(AiProvider for_provider, AiAuthMode mode) const {
  // May give an empty text rather than nothing, since a blank standard variable is stored as such.
  const auto standard_key = [&]() -> std::optional<std::string> {
    const auto found = provider_api_keys.find(for_provider);
    if (found == provider_api_keys.end()) return std::nullopt;
    return found->second.second;
  };
  // Stands before the explicit key is considered, so PELMOR_AI_API_KEY is not supplied for this
  // provider either.
  if (for_provider == AiProvider::chat_gpt) return std::nullopt;
  if (for_provider != AiProvider::bedrock) return explicit_api_key ? explicit_api_key : standard_key();
  switch (mode) {
    case AiAuthMode::aws_sig_v4:
      // Signing needs a credentials document. An explicit key of another form is passed over in
      // favour of the document made from the AWS variables, which may itself be absent.
      if (explicit_api_key && is_iam_credentials_json(*explicit_api_key)) return explicit_api_key;
      return aws_credentials;
    case AiAuthMode::bearer: {
      // A credentials document is no bearer token.
      if (explicit_api_key && !is_iam_credentials_json(*explicit_api_key)) return explicit_api_key;
      // Reached when the explicit key is absent or is a credentials document. The same test then
      // applies to AWS_BEARER_TOKEN_BEDROCK, and when that fails too there is no key.
      auto token = standard_key();
      if (token && !is_iam_credentials_json(*token)) return token;
      return std::nullopt;
    }
    case AiAuthMode::header:
    case AiAuthMode::none:
      return explicit_api_key ? explicit_api_key : standard_key();
  }
  // Reached only with a mode outside the four cases above.
  return std::nullopt;
}

}  // namespace pelmor::ai

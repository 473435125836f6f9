/*
 * Feeds hand-made lists of environment pairs to AiLaunchOverrides::from_values and checks what
 * each field then holds. Most tests are tables: a row gives a value and the result it must
 * produce, with an empty result meaning the value is refused and invalid_variable names the
 * culprit. The helpers overrides_of, field_of and shown turn typed fields into text, so that one
 * table can cover booleans, enums, numbers and strings. The later tests turn to prompt files, the
 * providers' own variables, the AWS credentials document and the order in which api_key picks a
 * key.
 */
#include "ai/ai_launch_overrides.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "special_files.h"
#include "support/json_record.h"
#include "temporary_folder.h"

namespace pelmor::ai {
namespace {

namespace fs = std::filesystem;

// The default folder is a path that should not exist, so a test that passes no folder cannot pick
// up a prompt file by accident. Tests that need real files pass their own folder.
AiLaunchOverrides overrides_of(const EnvironmentPairs& pairs, const fs::path& folder = "/nonexistent") {
  return AiLaunchOverrides::from_values(pairs, folder);
}

// Strings come back bare while other types are written as JSON, so an enum appears in quotes: the
// provider for " anthropic " is shown as "Claude" with the quotation marks, whereas the model
// gpt-4o is shown without them. Expected values in the tables have to follow this difference.
template <typename T>
std::optional<std::string> shown(const std::optional<T>& value) {
  if (!value) return std::nullopt;
  // The choice is made at compile time because a bool or an enum could not be returned as the
  // optional string of the first branch.
  if constexpr (std::is_same_v<T, std::string>) {
    return *value;
  } else {
    return support::write_json(*value);
  }
}

// What the field of a PELMOR_AI_ variable holds, as text; none when it is absent.
std::optional<std::string> field_of(const AiLaunchOverrides& o, std::string_view name) {
  // The table is built anew on each call, and its lambdas refer to the caller's object, so they
  // must not outlive the call. Only the lambda of the requested name runs.
  const std::map<std::string_view, std::function<std::optional<std::string>()>> fields = {
      {"PELMOR_AI_ENABLED", [&] { return shown(o.enabled); }},
      {"PELMOR_AI_PROVIDER", [&] { return shown(o.provider); }},
      {"PELMOR_AI_ENDPOINT", [&] { return shown(o.endpoint); }},
      {"PELMOR_AI_MODEL", [&] { return shown(o.model); }},
      {"PELMOR_AI_COMMIT_MODEL", [&] { return shown(o.commit_model); }},
      {"PELMOR_AI_API_KEY", [&] { return shown(o.explicit_api_key); }},
      {"PELMOR_AI_REASONING", [&] { return shown(o.reasoning); }},
      {"PELMOR_AI_API_STYLE", [&] { return shown(o.api_style); }},
      {"PELMOR_AI_REQUEST_PATH", [&] { return shown(o.request_path); }},
      {"PELMOR_AI_MODELS_PATH", [&] { return shown(o.models_path); }},
      {"PELMOR_AI_AUTH_MODE", [&] { return shown(o.auth_mode); }},
      {"PELMOR_AI_AUTH_HEADER", [&] { return shown(o.auth_header); }},
      {"PELMOR_AI_MAX_TOKENS_FIELD", [&] { return shown(o.max_tokens_field); }},
      {"PELMOR_AI_EXTRA_HEADERS_JSON", [&] { return shown(o.extra_headers); }},
      {"PELMOR_AI_AZURE_DEPLOYMENT", [&] { return shown(o.azure_deployment); }},
      {"PELMOR_AI_AZURE_API_VERSION", [&] { return shown(o.azure_api_version); }},
      {"PELMOR_AI_OPENROUTER_PRIVACY", [&] { return shown(o.openrouter_privacy); }},
      {"PELMOR_AI_OPENROUTER_ALLOW_FALLBACKS", [&] { return shown(o.openrouter_allow_fallbacks); }},
      {"PELMOR_AI_OPENROUTER_REQUIRE_PARAMETERS", [&] { return shown(o.openrouter_require_parameters); }},
      {"PELMOR_AI_OPENROUTER_MAX_PROMPT_PRICE", [&] { return shown(o.openrouter_max_prompt_price); }},
      {"PELMOR_AI_OPENROUTER_MAX_COMPLETION_PRICE", [&] { return shown(o.openrouter_max_completion_price); }},
      {"PELMOR_AI_COMMIT_CONTEXT_LIMIT_KIB", [&] { return shown(o.commit_context_limit_kib); }},
      {"PELMOR_AI_CONFLICT_CONTEXT_LIMIT_KIB", [&] { return shown(o.conflict_context_limit_kib); }},
      {"PELMOR_AI_COMMIT_MAX_TOKENS", [&] { return shown(o.commit_max_tokens); }},
      {"PELMOR_AI_CONFLICT_MAX_TOKENS", [&] { return shown(o.conflict_max_tokens); }},
      {"PELMOR_AI_COMMIT_PROMPT_FILE", [&] { return shown(o.commit_prompt); }},
      {"PELMOR_AI_CONFLICT_PROMPT_FILE", [&] { return shown(o.conflict_prompt); }},
      {"PELMOR_AI_INCLUDE_COMMIT_HISTORY", [&] { return shown(o.include_commit_history); }},
  };
  // A name that is not in the table makes at() throw std::out_of_range, so a test that uses a new
  // variable needs an entry here first. The two prompt file entries give the text that was read,
  // not the path.
  return fields.at(name)();
}

// Lets a table row say that its value is refused; in the comparisons it is simply an empty
// optional.
constexpr std::nullopt_t invalid = std::nullopt;

// A row passes only if both the field and the report agree: a held value goes with no invalid
// variable, and a refused one leaves the field empty and reports the row's own name.
TEST(AiLaunchOverrides, EachKindTakesItsFormsAndRefusesTheRestByTheVariablesName) {
  // The rows sit on both sides of each limit. Context limits accept 8 and 1024 but refuse 7 and
  // 1025; token limits accept 1 and 65536 but refuse 0 and 65537, and 4294967296 is one more than
  // 32 bits can hold. Numbers are normalised, so "+8" is held as 8, while prices keep their
  // spelling: "2e-6" and "-0" come back unchanged, and " inf " only loses its spaces. A blank
  // switch is refused, which differs from one that is not set.
  const struct {
    std::string name;
    std::string value;
    std::optional<std::string> held;  // nothing: refused
  } cases[] = {
      {"PELMOR_AI_ENABLED", " Yes ", "true"},
      {"PELMOR_AI_ENABLED", "0", "false"},
      {"PELMOR_AI_ENABLED", "OFF", "false"},
      {"PELMOR_AI_ENABLED", "y", invalid},
      {"PELMOR_AI_ENABLED", "enable", invalid},
      {"PELMOR_AI_ENABLED", "", invalid},
      {"PELMOR_AI_ENABLED", " \t\u00A0", invalid},
      {"PELMOR_AI_INCLUDE_COMMIT_HISTORY", "t-r-u-e", invalid},
      {"PELMOR_AI_PROVIDER", "Amazon-Bedrock", "\"Bedrock\""},
      {"PELMOR_AI_PROVIDER", "LM_Studio", "\"LmStudio\""},
      {"PELMOR_AI_PROVIDER", "OpenAI-Compatible", "\"OpenAiCompatible\""},
      {"PELMOR_AI_PROVIDER", " anthropic ", "\"Claude\""},
      {"PELMOR_AI_PROVIDER", "open.ai", invalid},
      {"PELMOR_AI_PROVIDER", "lm\tstudio", invalid},
      {"PELMOR_AI_AUTH_MODE", "API\u212AEY", "\"Header\""},  // KELVIN SIGN lower-cases to k
      {"PELMOR_AI_AUTH_MODE", "aws_sig_v4", "\"AwsSigV4\""},
      {"PELMOR_AI_REASONING", "Provider Default", "\"ProviderDefault\""},
      {"PELMOR_AI_REASONING", "none", "\"Off\""},
      {"PELMOR_AI_API_STYLE", "Chat", "\"ChatCompletions\""},
      {"PELMOR_AI_API_STYLE", "completions", invalid},
      {"PELMOR_AI_OPENROUTER_PRIVACY", "ZDR", "\"StrictZdr\""},
      {"PELMOR_AI_OPENROUTER_PRIVACY", "deny", "\"NoDataCollection\""},
      {"PELMOR_AI_MODEL", "  gpt-4o  ", "gpt-4o"},
      {"PELMOR_AI_REQUEST_PATH", "/chat/completions", "/chat/completions"},
      {"PELMOR_AI_REQUEST_PATH", "chat/completions", invalid},
      {"PELMOR_AI_REQUEST_PATH", "/x?y", invalid},
      {"PELMOR_AI_MODELS_PATH", "/models#top", invalid},
      {"PELMOR_AI_COMMIT_CONTEXT_LIMIT_KIB", "8", "8"},
      {"PELMOR_AI_COMMIT_CONTEXT_LIMIT_KIB", "+8", "8"},
      {"PELMOR_AI_CONFLICT_CONTEXT_LIMIT_KIB", "1024", "1024"},
      {"PELMOR_AI_COMMIT_CONTEXT_LIMIT_KIB", "7", invalid},
      {"PELMOR_AI_COMMIT_CONTEXT_LIMIT_KIB", "1025", invalid},
      {"PELMOR_AI_COMMIT_CONTEXT_LIMIT_KIB", "-8", invalid},
      {"PELMOR_AI_COMMIT_CONTEXT_LIMIT_KIB", "8.5", invalid},
      {"PELMOR_AI_COMMIT_CONTEXT_LIMIT_KIB", "++8", invalid},
      {"PELMOR_AI_COMMIT_MAX_TOKENS", "65536", "65536"},
      {"PELMOR_AI_CONFLICT_MAX_TOKENS", "1", "1"},
      {"PELMOR_AI_COMMIT_MAX_TOKENS", "0", invalid},
      {"PELMOR_AI_COMMIT_MAX_TOKENS", "65537", invalid},
      {"PELMOR_AI_COMMIT_MAX_TOKENS", "4294967296", invalid},
      {"PELMOR_AI_OPENROUTER_MAX_PROMPT_PRICE", "0.000002", "0.000002"},
      {"PELMOR_AI_OPENROUTER_MAX_PROMPT_PRICE", "2e-6", "2e-6"},
      {"PELMOR_AI_OPENROUTER_MAX_PROMPT_PRICE", "-0", "-0"},
      {"PELMOR_AI_OPENROUTER_MAX_COMPLETION_PRICE", " inf ", "inf"},
      {"PELMOR_AI_OPENROUTER_MAX_PROMPT_PRICE", "-1", invalid},
      {"PELMOR_AI_OPENROUTER_MAX_PROMPT_PRICE", "NaN", invalid},
      {"PELMOR_AI_OPENROUTER_MAX_COMPLETION_PRICE", "1,5", invalid},
      {"PELMOR_AI_AUTH_HEADER", "X-Api-Key", "X-Api-Key"},
      {"PELMOR_AI_AUTH_HEADER", "Bad Header", invalid},
      {"PELMOR_AI_AUTH_HEADER", "X:Key", invalid},
      {"PELMOR_AI_MAX_TOKENS_FIELD", "max_output_tokens", "max_output_tokens"},
      {"PELMOR_AI_MAX_TOKENS_FIELD", "max-tokens", invalid},
  };
  for (const auto& c : cases) {
    // Every row gets an object of its own, since only one invalid variable is remembered and an
    // earlier refusal would hide a later one.
    const AiLaunchOverrides o = overrides_of({{c.name, c.value}});
    EXPECT_EQ(field_of(o, c.name), c.held) << c.name << "=" << c.value;
    EXPECT_EQ(o.invalid_variable, c.held ? std::nullopt : std::optional<std::string>(c.name))
        << c.name << "=" << c.value;
  }
}

// The order of the pairs in the list does not decide which name is reported. The blank model is
// listed before the unknown provider, yet the provider is named, and the endpoint listed after it
// still gets its value.
TEST(AiLaunchOverrides, OnlyTheFirstInvalidVariableInReadingOrderIsRememberedAndTheRestAreStillRead) {
  const AiLaunchOverrides o = overrides_of({
      {"PELMOR_AI_MODEL", ""},
      {"PELMOR_AI_PROVIDER", "nobody"},
      {"PELMOR_AI_ENDPOINT", "https://ai.example/v1"},
      {"PELMOR_AI_INCLUDE_COMMIT_HISTORY", "maybe"},
  });
  EXPECT_EQ(o.invalid_variable, "PELMOR_AI_PROVIDER");
  EXPECT_EQ(o.endpoint, "https://ai.example/v1");
  EXPECT_FALSE(o.provider);
  EXPECT_FALSE(o.model);

  // The lower-case name carries "x", which the switch would refuse. No report and no value
  // therefore show that names are matched with their case.
  const AiLaunchOverrides none = overrides_of({{"HOME", "/home/me"}, {"pelmor_ai_enabled", "x"}});
  EXPECT_FALSE(none.invalid_variable);
  EXPECT_FALSE(none.enabled);
  EXPECT_TRUE(none.provider_api_keys.empty());
  EXPECT_TRUE(none.provider_endpoints.empty());
  // With no key variable set, api_key has nothing to fall back on in either mode, bedrock with
  // aws_sig_v4 included.
  for (const AiProvider provider : {AiProvider::open_ai, AiProvider::bedrock, AiProvider::ollama}) {
    for (const AiAuthMode mode : {AiAuthMode::bearer, AiAuthMode::aws_sig_v4}) {
      EXPECT_FALSE(none.api_key(provider, mode));
    }
  }
}

// A pair with a bad byte in its name or its value is dropped before it is judged, so it leaves the
// field empty without making the variable invalid.
TEST(AiLaunchOverrides, PairsThatAreNotUtf8AreIgnoredAndTheLaterOfTwoEqualNamesCounts) {
  const AiLaunchOverrides o = overrides_of({
      {"PELMOR_AI_MODEL", "\xFF"},
      {"PELMOR_AI_ENDPOINT\xC0", "https://a.example"},
      {"PELMOR_AI_COMMIT_MODEL", ""},
      {"PELMOR_AI_COMMIT_MODEL", "small"},
      {"PELMOR_AI_AZURE_DEPLOYMENT", "first"},
      {"PELMOR_AI_AZURE_DEPLOYMENT", "second"},
  });
  EXPECT_FALSE(o.invalid_variable);
  EXPECT_FALSE(o.model);
  EXPECT_FALSE(o.endpoint);
  // Of two pairs with the same name only the later one is looked at, so the blank value before
  // "small" has no effect.
  EXPECT_EQ(o.commit_model, "small");
  EXPECT_EQ(o.azure_deployment, "second");
}

// One bad entry refuses the whole object: the row with X-Ok and Authorization keeps neither
// header.
TEST(AiLaunchOverrides, ExtraHeadersAreKeptWholeOrNotAtAll) {
  // Reserved names are refused whatever their case, as HOST and content-length show. When a name
  // occurs twice the last value wins and the result is ordered by name, so X-B 2, X-A 1, X-B 3
  // becomes X-A 1, X-B 3. Values are checked after the JSON escapes are decoded: a tab may stay,
  // but a line feed or the DEL character refuses the object.
  const struct {
    std::string value;
    std::optional<std::string> held;
  } cases[] = {
      {" {} ", "{}"},
      {R"({"X-Team":"core"})", R"({"X-Team":"core"})"},
      {R"({"X-B":"2","X-A":"1","X-B":"3"})", R"({"X-A":"1","X-B":"3"})"},
      {"{\"X-Tab\":\"a\\tb\"}", "{\"X-Tab\":\"a\\tb\"}"},
      {R"({"X-Ok":"1","Authorization":"Bearer k"})", invalid},
      {R"({"HOST":"h"})", invalid},
      {R"({"Cookie":"c"})", invalid},
      {R"({"content-length":"1"})", invalid},
      {R"({"Transfer-Encoding":"chunked"})", invalid},
      {R"({"proxy-authorization":"p"})", invalid},
      {R"({"X-Count":1})", invalid},
      {R"({"X-Line":"a\nb"})", invalid},
      {R"({"X-Del":"a\u007Fb"})", invalid},
      {R"({"X Space":"v"})", invalid},
      {R"(["X-A","1"])", invalid},
      {"", invalid},
      {"{", invalid},
  };
  for (const auto& c : cases) {
    const AiLaunchOverrides o = overrides_of({{"PELMOR_AI_EXTRA_HEADERS_JSON", c.value}});
    EXPECT_EQ(field_of(o, "PELMOR_AI_EXTRA_HEADERS_JSON"), c.held) << c.value;
    EXPECT_EQ(o.invalid_variable.has_value(), !c.held.has_value()) << c.value;
  }
}

// Checks the limits on a prompt file by its size, kind, encoding and content, and that accepted
// text is kept byte for byte, leading blank lines included.
TEST(AiLaunchOverrides, APromptFileIsASmallRegularUtf8FileWithTextReadWholeFromTheGivenFolder) {
  const test::TemporaryFolder folder;
  // Binary mode stops the stream from translating line ends, so the sizes and bytes are exactly
  // those given. The unnamed stream closes at the end of the statement, so the file is complete
  // before anything reads it.
  const auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(folder.path() / name, std::ios::binary) << bytes;
  };
  // The limit is 256 * 1024 = 262144 bytes, and that size is still accepted; the next file is one
  // byte longer and must be refused.
  write("largest", std::string(262'144, 'a'));
  write("too-large", std::string(262'145, 'a'));
  write("blank", "\n \n\t\n");
  // The byte E9 followed by a line feed is not valid UTF-8, so this file is refused for its
  // encoding although it is small and has text.
  write("latin1", "caf\xE9\n");
  write("leading", "\n\nWrite tersely.\n");
  fs::create_directory(folder.path() / "folder");
  test::SpecialFiles special;
  // A plain blocking open of a FIFO waits for a writer, and there is none here, so a reader that
  // opened it that way would hang this test instead of failing it.
  special.fifo(folder.path() / "fifo");
  // The value may be a name relative to the folder, an absolute path, or a name with spaces around
  // it, which are trimmed. A missing file is refused like an unusable one.
  const struct {
    std::string value;
    std::optional<std::string> text;
  } cases[] = {
      {"largest", std::string(262'144, 'a')},
      {(folder.path() / "leading").string(), "\n\nWrite tersely.\n"},
      {" leading ", "\n\nWrite tersely.\n"},
      {"too-large", invalid},
      {"blank", invalid},
      {"latin1", invalid},
      {"folder", invalid},
      {"fifo", invalid},
      {"missing", invalid},
  };
  for (const auto& c : cases) {
    const AiLaunchOverrides o = overrides_of({{"PELMOR_AI_CONFLICT_PROMPT_FILE", c.value}}, folder.path());
    EXPECT_EQ(o.conflict_prompt, c.text) << c.value;
    EXPECT_EQ(o.invalid_variable.has_value(), !c.text.has_value()) << c.value;
  }
}

// These variables follow other rules than the PELMOR_AI_ ones: a blank value is kept as an empty
// string beside its variable's name and is not reported as invalid.
TEST(AiLaunchOverrides, TheProvidersOwnVariablesAreKeptTrimmedAndNeverInvalid) {
  const AiLaunchOverrides o = overrides_of({
      {"GEMINI_API_KEY", ""},
      {"GOOGLE_API_KEY", "google-key"},
      {"ANTHROPIC_API_KEY", " claude-key "},
      {"ANTHROPIC_BASE_URL", "http://127.0.0.1:8080"},
      {"AZURE_OPENAI_ENDPOINT", " "},
  });
  EXPECT_FALSE(o.invalid_variable);
  // The Gemini name is preferred even when its value is empty, so "google-key" is not used here.
  // The last check of this test shows that GOOGLE_API_KEY does count when it stands alone.
  EXPECT_EQ(o.provider_api_keys.at(AiProvider::google_gemini), (NamedValue{"GEMINI_API_KEY", ""}));
  EXPECT_EQ(o.provider_api_keys.at(AiProvider::claude), (NamedValue{"ANTHROPIC_API_KEY", "claude-key"}));
  EXPECT_EQ(o.provider_endpoints.at(AiProvider::claude), (NamedValue{"ANTHROPIC_BASE_URL", "http://127.0.0.1:8080"}));
  EXPECT_EQ(o.provider_endpoints.at(AiProvider::azure_open_ai), (NamedValue{"AZURE_OPENAI_ENDPOINT", ""}));
  // Three key variables were given, but two of them belong to the same provider, which leaves one
  // entry for Gemini and one for Claude.
  EXPECT_EQ(o.provider_api_keys.size(), 2u);
  EXPECT_EQ(overrides_of({{"GOOGLE_API_KEY", "g"}}).provider_api_keys.at(AiProvider::google_gemini),
            (NamedValue{"GOOGLE_API_KEY", "g"}));
}

// The document needs both an access key id and a secret that are not blank; without either there
// are no credentials, and that is not reported as an invalid variable.
TEST(AiLaunchOverrides, TheThreeAwsVariablesMakeOneCredentialsDocument) {
  // An absent session token is written as null but a blank one as an empty string. Quotes and
  // backslashes are escaped, so the id A"1 still gives valid JSON.
  const struct {
    EnvironmentPairs pairs;
    std::optional<std::string> credentials;
  } cases[] = {
      {{{"AWS_ACCESS_KEY_ID", "A"}, {"AWS_SECRET_ACCESS_KEY", "S"}},
       R"({"accessKeyId":"A","secretAccessKey":"S","sessionToken":null})"},
      {{{"AWS_ACCESS_KEY_ID", " A "}, {"AWS_SECRET_ACCESS_KEY", "S"}, {"AWS_SESSION_TOKEN", "  "}},
       R"({"accessKeyId":"A","secretAccessKey":"S","sessionToken":""})"},
      {{{"AWS_ACCESS_KEY_ID", "A\"1"}, {"AWS_SECRET_ACCESS_KEY", "S\\2"}, {"AWS_SESSION_TOKEN", "T"}},
       R"({"accessKeyId":"A\"1","secretAccessKey":"S\\2","sessionToken":"T"})"},
      {{{"AWS_ACCESS_KEY_ID", "A"}, {"AWS_SECRET_ACCESS_KEY", " "}}, std::nullopt},
      {{{"AWS_SECRET_ACCESS_KEY", "S"}, {"AWS_SESSION_TOKEN", "T"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    const AiLaunchOverrides o = overrides_of(c.pairs);
    EXPECT_EQ(o.aws_credentials, c.credentials);
    EXPECT_FALSE(o.invalid_variable);
  }
}

// Each row pairs an environment with a provider and an authentication mode, because the same
// variables give Bedrock different keys in different modes.
TEST(AiLaunchOverrides, TheKeyOfAProviderComesFromTheExplicitVariableThenItsOwn) {
  const std::string aws = R"({"accessKeyId":"A","secretAccessKey":"S","sessionToken":null})";
  // A credentials document of this shape can itself be the value of a key variable, and it does
  // not need a session token.
  const std::string iam = R"({"accessKeyId":"K","secretAccessKey":"L"})";
  const EnvironmentPairs everything = {
      {"PELMOR_AI_API_KEY", "explicit"}, {"OPENAI_API_KEY", "openai"},   {"AWS_BEARER_TOKEN_BEDROCK", "bedrock"},
      {"AWS_ACCESS_KEY_ID", "A"},        {"AWS_SECRET_ACCESS_KEY", "S"},
  };
  // Has no explicit key, so a provider without a variable of its own here, such as ollama, ends up
  // with no key.
  const EnvironmentPairs standard_only = {{"OPENAI_API_KEY", "openai"}, {"AWS_BEARER_TOKEN_BEDROCK", "bedrock"}};
  const EnvironmentPairs iam_everywhere = {{"PELMOR_AI_API_KEY", iam}, {"AWS_BEARER_TOKEN_BEDROCK", iam}};
  // For Bedrock with aws_sig_v4, the plain text "explicit" is passed over in favour of the
  // document made from the AWS variables, and a bearer token alone gives nothing. An explicit
  // credentials document is used as it is. In bearer mode such a document is not a usable token,
  // so the result is empty, while header mode hands it over. chat_gpt gets no key even when the
  // explicit one is set.
  const struct {
    // Points at the lists above, which must stay alive as long as the table; this avoids copying
    // them into every row.
    const EnvironmentPairs* pairs;
    AiProvider provider;
    AiAuthMode mode;
    std::optional<std::string> key;
  } cases[] = {
      {&everything, AiProvider::chat_gpt, AiAuthMode::bearer, std::nullopt},
      {&everything, AiProvider::open_ai, AiAuthMode::bearer, "explicit"},
      {&standard_only, AiProvider::open_ai, AiAuthMode::header, "openai"},
      {&everything, AiProvider::ollama, AiAuthMode::bearer, "explicit"},
      {&standard_only, AiProvider::ollama, AiAuthMode::bearer, std::nullopt},
      {&standard_only, AiProvider::open_ai_compatible, AiAuthMode::bearer, std::nullopt},
      {&everything, AiProvider::bedrock, AiAuthMode::aws_sig_v4, aws},
      {&everything, AiProvider::bedrock, AiAuthMode::bearer, "explicit"},
      {&everything, AiProvider::bedrock, AiAuthMode::header, "explicit"},
      {&standard_only, AiProvider::bedrock, AiAuthMode::bearer, "bedrock"},
      {&standard_only, AiProvider::bedrock, AiAuthMode::none, "bedrock"},
      {&standard_only, AiProvider::bedrock, AiAuthMode::aws_sig_v4, std::nullopt},
      {&iam_everywhere, AiProvider::bedrock, AiAuthMode::aws_sig_v4, iam},
      {&iam_everywhere, AiProvider::bedrock, AiAuthMode::bearer, std::nullopt},
      {&iam_everywhere, AiProvider::bedrock, AiAuthMode::header, iam},
  };
  for (const auto& c : cases) {
    const AiLaunchOverrides o = overrides_of(*c.pairs);
    EXPECT_EQ(o.api_key(c.provider, c.mode), c.key)
        << support::write_json(c.provider) << " " << support::write_json(c.mode);
  }
}

// A secret in any variable, usable or not, is never what reports the variable.
TEST(AiLaunchOverrides, AnInvalidVariableIsKnownByItsNameAlone) {
  const std::string secret = "sk-SENTINEL-0123456789";
  const char* names[] = {
      "PELMOR_AI_ENABLED",
      "PELMOR_AI_PROVIDER",
      "PELMOR_AI_REASONING",
      "PELMOR_AI_API_STYLE",
      "PELMOR_AI_REQUEST_PATH",
      "PELMOR_AI_MODELS_PATH",
      "PELMOR_AI_AUTH_MODE",
      "PELMOR_AI_AUTH_HEADER",
      "PELMOR_AI_MAX_TOKENS_FIELD",
      "PELMOR_AI_EXTRA_HEADERS_JSON",
      "PELMOR_AI_OPENROUTER_PRIVACY",
      "PELMOR_AI_OPENROUTER_MAX_PROMPT_PRICE",
      "PELMOR_AI_COMMIT_MAX_TOKENS",
      "PELMOR_AI_COMMIT_PROMPT_FILE",
      "PELMOR_AI_INCLUDE_COMMIT_HISTORY",
  };
  for (const char* name : names) {
    // The suffix adds a space, a question mark and a hash, so the value also breaks the rules for
    // paths and header names. The API key holds the same text without the suffix and is not the
    // variable reported.
    const AiLaunchOverrides o = overrides_of({{name, secret + " ?#"}, {"PELMOR_AI_API_KEY", secret}});
    // Comparing the optional string with the pointer compares characters, so nothing but the bare
    // name passes, and a report that carried part of the value would fail.
    EXPECT_EQ(o.invalid_variable, name);
  }
}

}  // namespace
}  // namespace pelmor::ai

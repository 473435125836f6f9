#pragma once
// The release feed's manifest: the newest release's version, notes and date, and its package for
// each platform (or one package for all).

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "support/record_description.h"
#include "update/semantic_version.h"

namespace pelmor::update {

// One platform's package.
struct ReleasePackage {
  std::string url;        // where the package is downloaded from
  std::string signature;  // the package's signature, checked before it is installed
};

// The manifest as the feed writes it.
struct ReleaseManifestText {
  std::string version;  // "name" is read in its place
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;  // RFC 3339
  std::optional<std::map<std::string, ReleasePackage>> platforms;
  std::optional<std::string> url;  // the package for every platform, when `platforms` is absent
  std::optional<std::string> signature;
};

// The manifest with its values read.
struct ReleaseManifest {
  SemanticVersion version;
  std::optional<std::string> notes;
  std::optional<std::int64_t> published_at;         // seconds since the Unix epoch
  std::map<std::string, ReleasePackage> platforms;  // by platform name
  std::optional<ReleasePackage> every_platform;     // in place of `platforms`: one package for all
};

// The manifest in a JSON value, or what is wrong with it.
std::expected<ReleaseManifest, std::string> read_release_manifest(const nlohmann::json& value);

constexpr auto json_description(std::type_identity<ReleasePackage>) {
  using R = ReleasePackage;
  using support::field;
  return support::record<R>("ReleasePackage", field("url", &R::url), field("signature", &R::signature));
}

constexpr auto json_description(std::type_identity<ReleaseManifestText>) {
  using R = ReleaseManifestText;
  using support::field;
  constexpr support::FieldRules optional{.read = support::ReadRule::optional, .may_leave_off_array = true};
  return support::record<R>("RemoteRelease", field("version", &R::version, {.alias = "name"}),
                            field("notes", &R::notes, optional), field("pub_date", &R::pub_date, optional),
                            field("platforms", &R::platforms, optional), field("url", &R::url, optional),
                            field("signature", &R::signature, optional));
}

}  // namespace pelmor::update

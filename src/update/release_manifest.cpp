/*
 * Turns the feed's JSON into a ReleaseManifest in two steps: the fields are first read as text,
 * then the version and the date are parsed. A bad version or date fails the whole manifest, before
 * the packages are looked at. On success either `platforms` is taken over or `every_platform` is
 * set, not both.
 */
#include "update/release_manifest.h"

#include "support/json_record.h"
#include "update/rfc3339.h"

namespace pelmor::update {

std::expected<ReleaseManifest, std::string> read_release_manifest(const nlohmann::json& value) {
  auto text = support::read_json<ReleaseManifestText>(value);
  if (!text) return std::unexpected(std::move(text.error()));
  std::string_view version_text = text->version;
  if (version_text.starts_with('v')) version_text.remove_prefix(1);
  auto version = parse_semantic_version(version_text);
  if (!version) return std::unexpected(std::move(version.error()));

  ReleaseManifest manifest{.version = std::move(*version), .notes = std::move(text->notes)};
  if (text->pub_date) {
    auto seconds = parse_rfc3339_seconds(*text->pub_date);
    if (!seconds) return std::unexpected("invalid value for `pub_date`: " + seconds.error());
    manifest.published_at = *seconds;
  }
  // A `platforms` object wins even when it is empty; a top-level `url` and `signature` beside it
  // are then ignored.
  if (text->platforms) {
    manifest.platforms = std::move(*text->platforms);
    return manifest;
  }
  if (!text->url) return std::unexpected(std::string("the `url` field was not set on the updater response"));
  if (!text->signature) {
    return std::unexpected(std::string("the `signature` field was not set on the updater response"));
  }
  manifest.every_platform = ReleasePackage{.url = std::move(*text->url), .signature = std::move(*text->signature)};
  return manifest;
}

}  // namespace pelmor::update

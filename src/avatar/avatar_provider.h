#pragma once
// The two kinds of avatar source: one that serves every repository, and one that serves only the
// repositories whose remotes name its kind of server. Both are called from several threads at once
// and keep nothing between calls but their HTTP client; every failure is simply no avatar.

#include <optional>
#include <string>
#include <string_view>

namespace pelmor::avatar {

class AvatarProvider {
 public:
  virtual ~AvatarProvider() = default;
  // The avatar of the address as a data URL.
  virtual std::optional<std::string> fetch(std::string_view email) const = 0;
};

class ConditionalProvider {
 public:
  virtual ~ConditionalProvider() = default;
  virtual bool applies_to(const std::string& repo_path) const = 0;
  // The avatar of the address as this repository's server shows it, as a data URL.
  virtual std::optional<std::string> fetch(std::string_view email, const std::string& repo_path) const = 0;
};

}  // namespace pelmor::avatar

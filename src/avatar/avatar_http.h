#pragma once
// How the avatar sources talk HTTP: one client per source, and answers turned into data URLs.

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "avatar/avatar_endpoints.h"
#include "avatar/avatar_host_gate.h"
#include "support/http_client.h"

namespace pelmor::avatar {

// Images and JSON answers alike: a body over this gives no avatar.
inline constexpr std::size_t max_avatar_body_bytes = std::size_t{1024} * 1024;

using HttpAnswer = std::expected<support::HttpResponse, std::string>;

// What a request to a server off a source's list fails with.
inline constexpr std::string_view host_not_listed_text = "not a server the avatar look-ups may ask";

// A source's client, its requests going out through the endpoints' gate. With a list of servers,
// every request, and every redirect it meets, goes over https to one of them, or not at all.
class AvatarClient {
 public:
  AvatarClient(support::HttpClient client, std::shared_ptr<AvatarHostGate> hosts,
               std::vector<std::string> allowed_hosts = {});
  HttpAnswer send(const support::HttpRequest& request) const;
  // Whether the URL is one this client would send to.
  bool may_ask(std::string_view url) const;

 private:
  support::HttpClient client_;
  std::shared_ptr<AvatarHostGate> hosts_;
  std::vector<std::string> allowed_hosts_;  // lower case; empty: any server
};

// A client with the endpoints' time-out and CA bundle, the agent "pelmor/0.1", redirects to http
// and https only (at most 10), and the body cap. Given servers (host names, any letter case), it
// asks only those, over https only.
AvatarClient make_avatar_client(const AvatarEndpoints& endpoints, const std::vector<std::string>& allowed_hosts = {});

// Whether `host` (a name, without port) is one of `hosts`, ignoring letter case.
bool listed_host(std::string_view host, const std::vector<std::string>& hosts);

// "data:" + type + ";base64," + the bytes in Base64.
std::string data_url(std::string_view mime_type, std::string_view bytes);

// A 2xx answer with a body as a data URL, its type from the first Content-Type before any ";"
// (image/png without one, or with a byte that is neither a tab nor visible ASCII).
std::optional<std::string> data_url_of(const HttpAnswer& answer);

// GET `url` and data_url_of the answer; a text that is not a URL gives nothing.
std::optional<std::string> fetch_image(const AvatarClient& client, const std::string& url);

// The JSON of a 2xx answer, or nothing.
std::optional<nlohmann::json> json_of_success(const HttpAnswer& answer);

// The part of a Content-Type value before any ";", without blanks around it.
std::string_view mime_type_of(std::string_view content_type);

// The first Content-Type's value when it holds only tabs and visible ASCII.
std::optional<std::string_view> readable_content_type(const support::HttpResponse& response);

}  // namespace pelmor::avatar

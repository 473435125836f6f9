/*
 * Carries the avatar sources' requests and turns the answers into data URLs or JSON. A request is
 * first held against the client's list of servers, then goes through the host gate, which performs
 * it with the HTTP client. Failures stay error values up to data_url_of and json_of_success, where
 * they become an empty result. The list is applied twice, to the URL asked for and to the
 * redirects met on the way.
 */
#include "avatar/avatar_http.h"

#include <algorithm>
#include <utility>

#include "support/ascii_characters.h"
#include "support/crypto.h"
#include "support/url.h"

namespace pelmor::avatar {

namespace {

bool listed_url(const support::Url& url, const std::vector<std::string>& hosts) {
  return url.scheme == "https" && url.host && listed_host(*url.host, hosts);
}

}  // namespace

bool listed_host(std::string_view host, const std::vector<std::string>& hosts) {
  // An empty host is not listed, whatever the list holds.
  return !host.empty() &&
         std::ranges::any_of(hosts, [&](const std::string& h) { return support::equals_ignoring_ascii_case(h, host); });
}

AvatarClient::AvatarClient(support::HttpClient client, std::shared_ptr<AvatarHostGate> hosts,
                           std::vector<std::string> allowed_hosts)
    : client_(std::move(client)), hosts_(std::move(hosts)), allowed_hosts_(std::move(allowed_hosts)) {}

bool AvatarClient::may_ask(std::string_view url) const {
  // Without a list the text is not even parsed, so this says nothing about whether it is a URL.
  if (allowed_hosts_.empty()) return true;
  const auto parsed = support::parse_url(url);
  return parsed && listed_url(*parsed, allowed_hosts_);
}

HttpAnswer AvatarClient::send(const support::HttpRequest& request) const {
  if (allowed_hosts_.empty()) return hosts_->send(client_, request);
  const auto target = support::parse_url(request.url);
  if (!target || !listed_url(*target, allowed_hosts_)) return std::unexpected(std::string(host_not_listed_text));
  // A redirect off the list ends the transfer at that answer, which is then no avatar. A relative
  // one stays on the server of the hop before it, which was listed.
  support::HttpRequest bounded = request;
  bounded.on_headers = [this, target = *target, inner = request.on_headers](const support::HttpResponse& head) {
    if (head.status >= 300 && head.status <= 399) {
      if (const auto location = head.header("location")) {
        // Resolving against the first URL rather than the latest hop is enough, since just scheme
        // and host are judged: "/a.png" keeps the listed host, while "//other.example/a.png"
        // brings its own and is refused.
        const auto next = support::resolve_url(target, *location);
        if (!next || !listed_url(*next, allowed_hosts_)) return false;
      }
    }
    // The caller's own header check still has its say once the redirect is accepted.
    return !inner || inner(head);
  };
  return hosts_->send(client_, bounded);
}

AvatarClient make_avatar_client(const AvatarEndpoints& endpoints, const std::vector<std::string>& allowed_hosts) {
  // When the endpoints carry no gate, this client gets one of its own and learns nothing of
  // failures other clients met.
  return AvatarClient(support::HttpClient({.user_agent = "pelmor/0.1",
                                           .timeout = endpoints.timeout,
                                           .https_only = !allowed_hosts.empty(),
                                           .max_redirects = 10,
                                           .certificate_authority = endpoints.certificate_authority,
                                           .max_body_bytes = max_avatar_body_bytes}),
                      endpoints.hosts ? endpoints.hosts : std::make_shared<AvatarHostGate>(), allowed_hosts);
}

std::string data_url(std::string_view mime_type, std::string_view bytes) {
  return "data:" + std::string(mime_type) + ";base64," + support::base64_encode(bytes);
}

std::optional<std::string_view> readable_content_type(const support::HttpResponse& response) {
  const auto value = response.header("content-type");
  if (!value) return std::nullopt;
  // Bytes above 0x7F fail whether char is signed or not: they are either negative or greater than
  // '~'.
  const bool readable = std::ranges::all_of(*value, [](char c) { return c == '\t' || (c >= ' ' && c <= '~'); });
  if (!readable) return std::nullopt;
  return value;
}

std::string_view mime_type_of(std::string_view content_type) {
  // Without a ";" find gives npos and the whole value stays. " image/png ; q=1" becomes
  // "image/png". The result is a view into the argument's characters, so it must not outlive them.
  content_type = content_type.substr(0, content_type.find(';'));
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!content_type.empty() && blank(content_type.front())) content_type.remove_prefix(1);
  while (!content_type.empty() && blank(content_type.back())) content_type.remove_suffix(1);
  return content_type;
}

std::optional<std::string> data_url_of(const HttpAnswer& answer) {
  if (!answer || answer->status < 200 || answer->status > 299 || answer->body.empty()) return std::nullopt;
  const auto content_type = readable_content_type(*answer);
  return data_url(content_type ? mime_type_of(*content_type) : "image/png", answer->body);
}

std::optional<std::string> fetch_image(const AvatarClient& client, const std::string& url) {
  const auto parsed = support::parse_url(url);
  if (!parsed) return std::nullopt;
  // An address off the client's list comes back from send() as an error and so ends as no image.
  return data_url_of(client.send({.url = support::serialise_url(*parsed)}));
}

std::optional<nlohmann::json> json_of_success(const HttpAnswer& answer) {
  if (!answer || answer->status < 200 || answer->status > 299) return std::nullopt;
  auto value = support::decode_json_body(*answer);
  if (!value) return std::nullopt;
  return std::move(*value);
}

}  // namespace pelmor::avatar

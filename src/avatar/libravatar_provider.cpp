/*
 * Asks once per address by its MD5 digest; d=404 makes the server answer with an error instead of
 * a substitute picture when it knows none.
 */
#include "avatar/libravatar_provider.h"

#include "avatar/avatar_http.h"
#include "support/crypto.h"

namespace pelmor::avatar {

LibravatarProvider::LibravatarProvider(const AvatarEndpoints& endpoints)
    : origin_(endpoints.libravatar_origin), client_(make_avatar_client(endpoints)) {}

std::optional<std::string> LibravatarProvider::fetch(std::string_view email) const {
  return data_url_of(client_.send({.url = origin_ + "/avatar/" + support::md5_hex(email) + "?s=64&d=404"}));
}

}  // namespace pelmor::avatar

#pragma once
// Minisign key pairs and signatures made at test time with the real minisign tool, and the Base64
// forms the update feed and the build carry them in. No release key is ever used in a test.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "temporary_folder.h"

namespace pelmor::test {

std::string encode_base64(std::string_view bytes);

class MinisignKeys {
 public:
  // A fresh key pair without a password.
  MinisignKeys();

  // The text of the public key file.
  std::string public_key_file() const;
  // The build's form of it: the Base64 of the whole file.
  std::string public_key_base64() const { return encode_base64(public_key_file()); }
  // The text of the signature file minisign makes for `bytes`, with `options` (such as "-l" for the
  // legacy form, or "-t" and a trusted comment).
  std::string sign(std::string_view bytes, const std::vector<std::string>& options = {}) const;

 private:
  std::unique_ptr<TemporaryFolder> folder_;
};

}  // namespace pelmor::test

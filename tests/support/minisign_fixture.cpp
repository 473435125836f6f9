/*
 * Runs the minisign command-line tool in a temporary folder to make a key pair and sign files, and
 * encodes bytes as Base64. The pair is made once, at construction; later signing calls find it by
 * its fixed file names, because every run has that folder as its working directory. A tool that is
 * missing or fails aborts the whole test program, so callers get no error to check.
 */
#include "minisign_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "file_text.h"
#include "process_runner.h"

namespace pelmor::test {
namespace {

void minisign(const std::filesystem::path& folder, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "minisign");
  auto run = support::run_process({.argv = arguments, .working_directory = folder});
  if (!run || !run->succeeded()) {
    std::fprintf(stderr, "minisign failed: %s\n", run ? run->stderr_text().c_str() : run.error().message.c_str());
    std::abort();
  }
}

}  // namespace

std::string encode_base64(std::string_view bytes) {
  static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - at);
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 3; ++i) {
      bits = bits << 8 | (i < n ? static_cast<unsigned char>(bytes[at + i]) : 0u);
    }
    // A group of n bytes gives n + 1 letters, then '=' up to four: the single byte "M" (0x4D)
    // becomes "TQ==".
    for (std::size_t i = 0; i < 4; ++i) out += i <= n ? letters[bits >> (18 - 6 * i) & 0x3F] : '=';
  }
  return out;
}

MinisignKeys::MinisignKeys() : folder_(std::make_unique<TemporaryFolder>()) {
  minisign(folder_->path(), {"-G", "-W", "-p", "key.pub", "-s", "key.sec"});
}

std::string MinisignKeys::public_key_file() const { return read_text(folder_->path() / "key.pub"); }

std::string MinisignKeys::sign(std::string_view bytes, const std::vector<std::string>& options) const {
  // Shared by all key pairs, so no two calls write the same file name.
  static std::atomic<int> counter{0};
  const std::string name = "file" + std::to_string(counter++);
  std::ofstream(folder_->path() / name, std::ios::binary) << bytes;
  std::vector<std::string> arguments{"-S", "-s", "key.sec", "-m", name};
  arguments.insert(arguments.end(), options.begin(), options.end());
  minisign(folder_->path(), arguments);
  return read_text(folder_->path() / (name + ".minisig"));
}

}  // namespace pelmor::test

#pragma once
// A file's whole content as bytes, for checking what the code under test wrote; empty when the file
// cannot be read.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace pelmor::test {

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace pelmor::test

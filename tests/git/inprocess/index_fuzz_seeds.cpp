// Writes the hostile indexes of index_bytes.h into the folder named by its argument, one file
// each, as seeds for the index reader's fuzz target.

#include <cstdio>
#include <fstream>
#include <string>

#include "index_bytes.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: index_fuzz_seeds <folder>\n");
    return 2;
  }
  int number = 0;
  for (const auto& hostile : pelmor::test::hostile_indexes()) {
    std::ofstream file(std::string(argv[1]) + "/hostile-" + std::to_string(number++), std::ios::binary);
    file << hostile.bytes;
    if (!file) return 1;
  }
  return 0;
}

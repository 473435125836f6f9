// Build tool: turns the front end's build output into the generated asset table of the program.
//
//   embed_assets <dist folder> <output .cpp> <output blob> [NAME=value ...]
//
// Each NAME=value is a build setting: every "@NAME@" in a script becomes the value, escaped for the
// string literal it stands in, so that the pages carry the build's settings without a second copy.
//
// Every file is compressed with brotli into one blob that the generated source pulls in with
// .incbin; the source carries the blob's digest so that a compiler cache never reuses a stale object.

#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Entry {
  std::string path;
  std::string mime_type;
  std::size_t offset = 0;
  std::size_t size = 0;
  std::string sha256_base64;
  std::vector<std::string> inline_script_hashes;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::string sha256_base64(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  std::string encoded(4 * ((length + 2) / 3) + 1, '\0');
  int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), digest, static_cast<int>(length));
  encoded.resize(static_cast<std::size_t>(written));
  return encoded;
}

std::string compress(std::string_view bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    std::cerr << "embed_assets: brotli compression failed\n";
    std::exit(1);
  }
  out.resize(size);
  return out;
}

std::string mime_type_for(const fs::path& path) {
  static const std::map<std::string, std::string> types = {
      {".html", "text/html"},    {".js", "text/javascript"}, {".mjs", "text/javascript"}, {".css", "text/css"},
      {".svg", "image/svg+xml"}, {".woff", "font/woff"},     {".woff2", "font/woff2"},    {".json", "application/json"},
      {".png", "image/png"},     {".ico", "image/x-icon"},   {".txt", "text/plain"},
  };
  auto found = types.find(path.extension().string());
  return found == types.end() ? "application/octet-stream" : found->second;
}

// The text of every <script> element without a src attribute: what the page runs inline.
std::vector<std::string> inline_scripts(const std::string& html) {
  std::vector<std::string> scripts;
  std::size_t at = 0;
  while ((at = html.find("<script", at)) != std::string::npos) {
    std::size_t tag_end = html.find('>', at);
    if (tag_end == std::string::npos) break;
    std::string tag = html.substr(at, tag_end - at);
    std::size_t close = html.find("</script>", tag_end);
    if (close == std::string::npos) break;
    if (tag.find(" src=") == std::string::npos) scripts.push_back(html.substr(tag_end + 1, close - tag_end - 1));
    at = close;
  }
  return scripts;
}

std::string string_literal(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The script with every "@NAME@" of the settings replaced by its value.
std::string with_settings(std::string script, const std::vector<std::pair<std::string, std::string>>& settings) {
  for (const auto& [name, value] : settings) {
    const std::string token = "@" + name + "@";
    std::string escaped = string_literal(value);
    escaped = escaped.substr(1, escaped.size() - 2);
    for (std::size_t at = 0; (at = script.find(token, at)) != std::string::npos; at += escaped.size()) {
      script.replace(at, token.size(), escaped);
    }
  }
  return script;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: embed_assets <dist folder> <output .cpp> <output blob> [NAME=value ...]\n";
    return 2;
  }
  std::vector<std::pair<std::string, std::string>> settings;
  for (int i = 4; i < argc; ++i) {
    const std::string setting = argv[i];
    const auto equals = setting.find('=');
    if (equals == std::string::npos || equals == 0) {
      std::cerr << "embed_assets: a build setting is NAME=value, not " << setting << "\n";
      return 2;
    }
    settings.emplace_back(setting.substr(0, equals), setting.substr(equals + 1));
  }
  const fs::path dist = argv[1];
  if (!fs::is_regular_file(dist / "index.html")) {
    std::cerr << "embed_assets: " << dist << " holds no index.html; build the front end first\n";
    return 1;
  }

  std::vector<fs::path> files;
  for (const auto& item : fs::recursive_directory_iterator(dist)) {
    const auto relative = fs::relative(item.path(), dist);
    if (relative.begin()->string().starts_with(".")) continue;  // the bundler's own metadata
    if (item.is_regular_file()) files.push_back(item.path());
  }

  std::vector<Entry> entries;
  std::string blob;
  for (const auto& file : files) {
    Entry entry;
    entry.path = "/" + fs::relative(file, dist).generic_string();
    entry.mime_type = mime_type_for(file);
    std::string bytes = read_file(file);
    if (entry.mime_type == "text/javascript") bytes = with_settings(std::move(bytes), settings);
    entry.sha256_base64 = sha256_base64(bytes);
    if (entry.mime_type == "text/html") {
      for (const auto& script : inline_scripts(bytes))
        entry.inline_script_hashes.push_back("'sha256-" + sha256_base64(script) + "'");
    }
    const std::string compressed = compress(bytes);
    entry.offset = blob.size();
    entry.size = compressed.size();
    blob += compressed;
    entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });

  std::ofstream(argv[3], std::ios::binary) << blob;

  std::ostringstream source;
  source << "// Generated by embed_assets from the front end's build output. Do not edit.\n"
         << "// Blob digest: " << sha256_base64(blob) << "\n"
         << "#include \"embedded_assets.h\"\n\n"
         << "#include <array>\n\n"
         << "__asm__(\".section .rodata\\n.balign 16\\n.local pelmor_asset_blob\\npelmor_asset_blob:\\n.incbin \\\""
         << fs::absolute(argv[3]).string() << "\\\"\\n.byte 0\\n.previous\\n\");\n"
         << "extern \"C\" const unsigned char pelmor_asset_blob[];\n\n"
         << "namespace pelmor::context {\nnamespace {\n\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    source << "constexpr std::array<std::string_view, " << entries[i].inline_script_hashes.size() << "> scripts_" << i
           << "{";
    for (const auto& hash : entries[i].inline_script_hashes) source << string_literal(hash) << ", ";
    source << "};\n";
  }
  source << "\nconst std::array<EmbeddedAsset, " << entries.size() << "> assets{{\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    source << "    {" << string_literal(e.path) << ", " << string_literal(e.mime_type) << ", {pelmor_asset_blob + "
           << e.offset << ", " << e.size << "}, " << string_literal(e.sha256_base64) << ", scripts_" << i << "},\n";
  }
  source << "}};\n\n}  // namespace\n\nstd::span<const EmbeddedAsset> embedded_assets() { return assets; }\n\n"
         << "}  // namespace pelmor::context\n";

  std::ofstream(argv[2], std::ios::binary) << source.str();
  return 0;
}

// Turns the web UI build into sources for the executable: one blob of Brotli streams (pulled in
// by the assembler with .incbin, so the compiler never sees megabytes of array initialisers), and
// a C++ table of keys, offsets, the policy hash of the module script and the default icon.
//
// Usage: lumaquill_embed_assets <dist-dir> <icon-32x32.png> <out-dir>

#include <brotli/encode.h>
#include <openssl/evp.h>
#include <spng.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kIconSide = 32;
constexpr std::size_t kIconBytes = kIconSide * kIconSide * 4;
constexpr std::string_view kBlobSymbol = "lumaquill_ui_asset_blob";
constexpr std::string_view kBlobFile = "ui_assets.bin";
constexpr std::string_view kAsmFile = "ui_assets_blob.S";
constexpr std::string_view kTableFile = "ui_assets_table.cpp";

struct Failure {
  std::string message;
};

template <class T>
using Result = std::variant<T, Failure>;

template <class T>
const Failure* failure(const Result<T>& r) {
  return std::get_if<Failure>(&r);
}

using Bytes = std::vector<std::uint8_t>;

Result<Bytes> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Failure{"cannot open " + path.string()};
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Failure{"cannot read " + path.string()};
  return bytes;
}

// Writes next to the target and renames, so a failed run never leaves a half-written output.
std::optional<Failure> write_file(const fs::path& path, std::string_view data) {
  const fs::path tmp = path.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return Failure{"cannot create " + tmp.string()};
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out.flush()) return Failure{"cannot write " + tmp.string()};
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) return Failure{"cannot rename " + tmp.string() + ": " + ec.message()};
  return std::nullopt;
}

struct SourceFile {
  std::string key;  // "/" + path relative to dist, "/"-separated
  fs::path path;
};

Result<std::vector<SourceFile>> list_files(const fs::path& dist) {
  std::error_code ec;
  if (!fs::is_directory(dist, ec)) return Failure{"the UI build " + dist.string() + " is missing"};
  std::vector<SourceFile> files;
  fs::recursive_directory_iterator it(dist, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const fs::path rel = it->path().lexically_relative(dist);
    std::string key;
    for (const auto& part : rel) key += "/" + part.string();
    files.push_back({std::move(key), it->path()});
  }
  if (ec) return Failure{"cannot list " + dist.string() + ": " + ec.message()};
  // Byte order, the same order std::string_view comparison gives at run time.
  std::ranges::sort(files, {}, &SourceFile::key);
  return files;
}

Result<Bytes> brotli_compress(const Bytes& input) {
  std::size_t size = BrotliEncoderMaxCompressedSize(input.size());
  if (size == 0) return Failure{"input too large for Brotli"};
  Bytes out(size);
  if (!BrotliEncoderCompress(11, 22, BROTLI_MODE_GENERIC, input.size(), input.data(), &size,
                             out.data())) {
    return Failure{"Brotli compression failed"};
  }
  out.resize(size);
  return out;
}

std::string sha256_source(const Bytes& bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int digest_len = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &digest_len, EVP_sha256(), nullptr);
  std::string b64(4 * ((digest_len + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), digest.data(),
                                static_cast<int>(digest_len));
  b64.resize(static_cast<std::size_t>(n));
  return "'sha256-" + b64 + "'";
}

// --- index.html: the src of its module script -------------------------------------------------

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

struct Attribute {
  std::string name;  // lower case
  std::string value;
};

// Attributes of the tag whose name ends at `pos`; `pos` ends just past the closing '>'.
std::vector<Attribute> parse_attributes(std::string_view html, std::size_t& pos) {
  std::vector<Attribute> attrs;
  while (pos < html.size()) {
    while (pos < html.size() && (is_space(html[pos]) || html[pos] == '/')) ++pos;
    if (pos >= html.size()) break;
    if (html[pos] == '>') {
      ++pos;
      break;
    }
    const std::size_t name_start = pos;
    while (pos < html.size() && !is_space(html[pos]) && html[pos] != '=' && html[pos] != '>' &&
           html[pos] != '/') {
      ++pos;
    }
    Attribute attr{lower(html.substr(name_start, pos - name_start)), {}};
    while (pos < html.size() && is_space(html[pos])) ++pos;
    if (pos < html.size() && html[pos] == '=') {
      ++pos;
      while (pos < html.size() && is_space(html[pos])) ++pos;
      if (pos < html.size() && (html[pos] == '"' || html[pos] == '\'')) {
        const char quote = html[pos++];
        const std::size_t end = html.find(quote, pos);
        const std::size_t stop = end == std::string_view::npos ? html.size() : end;
        attr.value = html.substr(pos, stop - pos);
        pos = stop == html.size() ? stop : stop + 1;
      } else {
        const std::size_t value_start = pos;
        while (pos < html.size() && !is_space(html[pos]) && html[pos] != '>') ++pos;
        attr.value = html.substr(value_start, pos - value_start);
      }
    }
    attrs.push_back(std::move(attr));
  }
  return attrs;
}

// The src of the first <script type="module" src="...">, skipping comments.
std::optional<std::string> module_script_src(std::string_view html) {
  const std::string low = lower(html);
  std::size_t pos = 0;
  while (pos < low.size()) {
    const std::size_t tag = low.find('<', pos);
    if (tag == std::string::npos) break;
    if (low.compare(tag, 4, "<!--") == 0) {
      const std::size_t end = low.find("-->", tag + 4);
      if (end == std::string::npos) break;
      pos = end + 3;
      continue;
    }
    pos = tag + 1;
    if (low.compare(tag, 7, "<script") != 0) continue;
    if (tag + 7 < low.size() && !is_space(low[tag + 7]) && low[tag + 7] != '>' &&
        low[tag + 7] != '/') {
      continue;
    }
    pos = tag + 7;
    const auto attrs = parse_attributes(html, pos);
    bool module = false;
    std::optional<std::string> src;
    for (const auto& a : attrs) {
      if (a.name == "type" && lower(a.value) == "module") module = true;
      if (a.name == "src") src = a.value;
    }
    if (module && src && !src->empty()) return src;
    // Skip the script's body so markup inside it is not taken for tags.
    const std::size_t close = low.find("</script", pos);
    if (close == std::string::npos) break;
    pos = close + 8;
  }
  return std::nullopt;
}

Result<fs::path> resolve_script(const fs::path& dist, std::string_view src) {
  std::string path(src.substr(0, src.find_first_of("?#")));
  if (path.find("://") != std::string::npos || path.starts_with("//")) {
    return Failure{"the module script of index.html is not a local file: " + std::string(src)};
  }
  // index.html sits at the root of dist, so relative and absolute sources resolve the same.
  while (path.starts_with("./")) path.erase(0, 2);
  while (path.starts_with("/")) path.erase(0, 1);
  const fs::path file = dist / fs::path(path);
  std::error_code ec;
  if (path.empty() || !fs::is_regular_file(file, ec)) {
    return Failure{"index.html loads the module script " + std::string(src) + ", which is not in " +
                   dist.string()};
  }
  return file;
}

Result<std::string> module_script_hash(const fs::path& dist) {
  const auto html = read_file(dist / "index.html");
  if (const auto* f = failure(html))
    return Failure{"the UI build has no index.html: " + f->message};
  const auto& bytes = std::get<Bytes>(html);
  const auto src = module_script_src(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!src) return Failure{"index.html has no <script type=\"module\" src=\"...\">"};
  const auto file = resolve_script(dist, *src);
  if (const auto* f = failure(file)) return *f;
  const auto script = read_file(std::get<fs::path>(file));
  if (const auto* f = failure(script)) return *f;
  return sha256_source(std::get<Bytes>(script));
}

// --- the default icon -------------------------------------------------------------------------

Result<Bytes> decode_icon(const fs::path& png_path) {
  const auto png = read_file(png_path);
  if (const auto* f = failure(png)) return *f;
  const auto& data = std::get<Bytes>(png);
  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), &spng_ctx_free);
  if (!ctx) return Failure{"out of memory"};
  const auto fail = [&](int rc) {
    return Failure{"cannot decode " + png_path.string() + ": " + spng_strerror(rc)};
  };
  if (int rc = spng_set_png_buffer(ctx.get(), data.data(), data.size())) return fail(rc);
  spng_ihdr ihdr{};
  if (int rc = spng_get_ihdr(ctx.get(), &ihdr)) return fail(rc);
  if (ihdr.width != kIconSide || ihdr.height != kIconSide) {
    return Failure{png_path.string() + " is " + std::to_string(ihdr.width) + "x" +
                   std::to_string(ihdr.height) + ", not 32x32"};
  }
  std::size_t size = 0;
  if (int rc = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size)) return fail(rc);
  if (size != kIconBytes) return Failure{"unexpected decoded icon size " + std::to_string(size)};
  Bytes rgba(size);
  if (int rc = spng_decode_image(ctx.get(), rgba.data(), rgba.size(), SPNG_FMT_RGBA8,
                                 SPNG_DECODE_TRNS)) {
    return fail(rc);
  }
  return rgba;
}

// --- output -----------------------------------------------------------------------------------

// A C++ string literal holding exactly `s`; octal escapes cannot run into following digits.
std::string cpp_literal(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && c != '"' && c != '\\' && c != '?') {
      out += c;
    } else {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\%03o", b);
      out += buf;
    }
  }
  return out + "\"";
}

// A path for the assembler's .incbin "..." string.
std::string asm_string(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string assembler_source(const fs::path& blob) {
  std::ostringstream s;
  const std::string sym(kBlobSymbol);
  s << "/* Generated by lumaquill_embed_assets; do not edit. */\n"
    << "  .section .rodata\n"
    << "  .balign 16\n"
    << "  .global " << sym << "\n"
    << "  .type " << sym << ", @object\n"
    << sym << ":\n"
    << "  .incbin " << asm_string(blob.string()) << "\n"
    << "  .size " << sym << ", . - " << sym << "\n"
    << "  .section .note.GNU-stack,\"\",@progbits\n";
  return s.str();
}

struct TableEntry {
  std::string key;
  std::size_t offset;
  std::size_t length;
};

std::string table_source(const std::vector<TableEntry>& entries, const std::string& script_hash,
                         const Bytes& icon) {
  std::ostringstream s;
  const std::string sym(kBlobSymbol);
  s << "// Generated by lumaquill_embed_assets from the web UI build; do not edit.\n"
    << "#include \"app/generated_assets.h\"\n\n"
    << "#include <array>\n\n"
    << "extern \"C\" const std::uint8_t " << sym << "[];\n\n"
    << "namespace lumaquill::generated {\n"
    << "namespace {\n\n"
    << "constexpr std::array<std::uint8_t, " << kIconBytes << "> kDefaultIcon = {\n";
  for (std::size_t i = 0; i < icon.size(); ++i) {
    s << (i % 16 == 0 ? "    " : " ") << static_cast<int>(icon[i]) << ",";
    if (i % 16 == 15) s << "\n";
  }
  s << "};\n\n"
    << "}  // namespace\n\n"
    << "std::span<const shell::EmbeddedAsset> asset_files() {\n"
    << "  static const std::array<shell::EmbeddedAsset, " << entries.size() << "> files = {{\n";
  for (const auto& e : entries) {
    s << "      {std::string_view(" << cpp_literal(e.key) << ", " << e.key.size() << "), {" << sym
      << " + " << e.offset << ", " << e.length << "}},\n";
  }
  s << "  }};\n"
    << "  return files;\n"
    << "}\n\n"
    << "std::vector<shell::HashSource> every_page_hashes() {\n"
    << "  return {{shell::HashSource::Kind::Script, " << cpp_literal(script_hash) << "}};\n"
    << "}\n\n"
    << "std::vector<shell::PagePolicyHashes> per_page_hashes() {\n"
    << "  return {{\"/index.html\", {}}};\n"
    << "}\n\n"
    << "std::span<const std::uint8_t, " << kIconBytes << "> default_icon_rgba() {\n"
    << "  return kDefaultIcon;\n"
    << "}\n\n"
    << "}  // namespace lumaquill::generated\n";
  return s.str();
}

std::optional<Failure> run(const fs::path& dist, const fs::path& icon_png, const fs::path& out) {
  const auto files = list_files(dist);
  if (const auto* f = failure(files)) return *f;
  const auto hash = module_script_hash(dist);
  if (const auto* f = failure(hash)) return *f;
  const auto icon = decode_icon(icon_png);
  if (const auto* f = failure(icon)) return *f;

  std::string blob;
  std::vector<TableEntry> entries;
  for (const auto& file : std::get<std::vector<SourceFile>>(files)) {
    const auto bytes = read_file(file.path);
    if (const auto* f = failure(bytes)) return *f;
    const auto compressed = brotli_compress(std::get<Bytes>(bytes));
    if (const auto* f = failure(compressed)) return Failure{file.key + ": " + f->message};
    const auto& c = std::get<Bytes>(compressed);
    entries.push_back({file.key, blob.size(), c.size()});
    blob.append(c.begin(), c.end());
  }

  std::error_code ec;
  fs::create_directories(out, ec);
  if (ec) return Failure{"cannot create " + out.string() + ": " + ec.message()};
  const fs::path blob_path = fs::absolute(out / kBlobFile);
  if (auto f = write_file(blob_path, blob)) return f;
  if (auto f = write_file(out / kAsmFile, assembler_source(blob_path))) return f;
  return write_file(out / kTableFile,
                    table_source(entries, std::get<std::string>(hash), std::get<Bytes>(icon)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <dist-dir> <icon-32x32.png> <out-dir>\n", argv[0]);
    return 2;
  }
  if (const auto f = run(argv[1], argv[2], argv[3])) {
    std::fprintf(stderr, "lumaquill_embed_assets: error: %s\n", f->message.c_str());
    return 1;
  }
  return 0;
}

#include "platform/capture/text_property.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <string>

#include "base/utf8.h"

namespace lumaquill::platform {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr char kEsc = 0x1b;
constexpr unsigned char kCsi = 0x9b;

class Converter {
 public:
  explicit Converter(const char* charset) : cd_(iconv_open("UTF-8", charset)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

// Appends `bytes` of `charset` as UTF-8. What the converter refuses becomes one U+FFFD per
// `width` bytes (the size of a character of that set), as does all of it for a charset that
// this system's iconv does not have.
void append_converted(std::string& out, std::string_view bytes, const char* charset,
                      std::size_t width) {
  if (bytes.empty()) return;
  Converter converter(charset);
  if (!converter.ok()) {
    for (std::size_t i = 0; i < bytes.size(); i += width) out += kReplacement;
    return;
  }
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  char buffer[1024];
  while (in_left > 0) {
    char* next = buffer;
    std::size_t room = sizeof buffer;
    const std::size_t rc = iconv(converter.get(), &in, &in_left, &next, &room);
    out.append(buffer, static_cast<std::size_t>(next - buffer));
    if (rc != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    // An invalid or cut sequence: skip one character and go on after it.
    out += kReplacement;
    const std::size_t skip = std::min(width, in_left);
    in += skip;
    in_left -= skip;
    iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);
  }
}

std::string latin1_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xc0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    }
  }
  return out;
}

// A character set as compound text designates it, and how iconv reads its characters: each
// character's bytes with the high bit set (the EUC form of the 94- and 94²-character sets),
// after a single-shift prefix where EUC needs one.
struct CharacterSet {
  const char* charset = nullptr;  // nothing: a set that is not known here
  std::size_t width = 1;          // bytes per character
  std::string_view prefix;
  bool high = true;
  bool operator==(const CharacterSet&) const = default;
};

constexpr CharacterSet kAscii{"ISO-8859-1", 1, "", false};
constexpr CharacterSet kLatin1Right{"ISO-8859-1", 1, "", true};

// ESC ( F and ESC ) F.
CharacterSet set_of_94(char final) {
  switch (final) {
    case 'B':
      return kAscii;
    case 'J':
      return {"JIS_C6220-1969-RO", 1, "", false};
    case 'I':
      return {"EUC-JP", 1, "\x8e", true};  // JIS X 0201 katakana
    default:
      return {nullptr, 1, "", true};
  }
}

// ESC - F: the right halves of the ISO 8859 parts, named by their registered final bytes.
CharacterSet set_of_96(char final) {
  static constexpr struct {
    char final;
    const char* charset;
  } kParts[] = {{'A', "ISO-8859-1"},  {'B', "ISO-8859-2"},  {'C', "ISO-8859-3"},
                {'D', "ISO-8859-4"},  {'F', "ISO-8859-7"},  {'G', "ISO-8859-6"},
                {'H', "ISO-8859-8"},  {'L', "ISO-8859-5"},  {'M', "ISO-8859-9"},
                {'T', "ISO-8859-11"}, {'V', "ISO-8859-10"}, {'Y', "ISO-8859-13"},
                {'_', "ISO-8859-14"}, {'b', "ISO-8859-15"}, {'f', "ISO-8859-16"}};
  for (const auto& part : kParts) {
    if (part.final == final) return {part.charset, 1, "", true};
  }
  return {nullptr, 1, "", true};
}

// ESC $ ( F and ESC $ ) F.
CharacterSet set_of_94x94(char final) {
  switch (final) {
    case 'A':
      return {"EUC-CN", 2, "", true};  // GB 2312
    case 'B':
      return {"EUC-JP", 2, "", true};  // JIS X 0208
    case 'C':
      return {"EUC-KR", 2, "", true};  // KS C 5601
    case 'D':
      return {"EUC-JP", 2, "\x8f", true};  // JIS X 0212
    default:
      return {nullptr, 2, "", true};
  }
}

// The iconv name of an extended segment's encoding name ("iso8859-14", "big5-0", "koi8-r").
std::string extended_charset(std::string_view name, std::size_t width) {
  std::string upper;
  for (char c : name) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  if (upper == "ISO10646-1") return width == 4 ? "UCS-4BE" : "UCS-2BE";
  if (upper.ends_with("-0")) upper.resize(upper.size() - 2);
  return upper;
}

// Compound text (X Consortium standard, version 1.1, with Xlib's UTF-8 segments), decoded
// character set by character set. Runs of characters of one set are converted together.
class CompoundTextDecoder {
 public:
  explicit CompoundTextDecoder(std::string_view text) : text_(text) {}

  std::string decode() {
    while (i_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[i_]);
      if (c == static_cast<unsigned char>(kEsc)) {
        escape();
      } else if (c == kCsi) {
        skip_control_sequence();
      } else if (c == '\t' || c == '\n') {
        put(kAscii, text_.substr(i_++, 1));
      } else if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0)) {
        ++i_;  // no other controls belong in compound text
      } else if (c == 0x20) {
        put(kAscii, text_.substr(i_++, 1));
      } else {
        character(c < 0x80 ? gl_ : gr_);
      }
    }
    flush();
    return std::move(out_);
  }

 private:
  void character(const CharacterSet& set) {
    if (i_ + set.width > text_.size()) {
      flush();
      out_ += kReplacement;
      i_ = text_.size();
      return;
    }
    std::string bytes(set.prefix);
    for (std::size_t k = 0; k < set.width; ++k) {
      const auto b = static_cast<unsigned char>(text_[i_ + k]);
      bytes += static_cast<char>(set.high ? (b | 0x80) : b);
    }
    i_ += set.width;
    put(set, bytes);
  }

  void put(const CharacterSet& set, std::string_view bytes) {
    if (!(set == run_set_)) {
      flush();
      run_set_ = set;
    }
    run_ += bytes;
  }

  void flush() {
    if (run_.empty()) return;
    const std::size_t width = run_set_.prefix.size() + run_set_.width;
    if (run_set_.charset == nullptr) {
      for (std::size_t k = 0; k < run_.size(); k += width) out_ += kReplacement;
    } else {
      append_converted(out_, run_, run_set_.charset, width);
    }
    run_.clear();
  }

  // ESC, intermediate bytes 0x20-0x2F, one final byte 0x30-0x7E.
  void escape() {
    std::size_t j = i_ + 1;
    while (j < text_.size() && text_[j] >= 0x20 && text_[j] <= 0x2f) ++j;
    if (j >= text_.size() || text_[j] < 0x30 || text_[j] > 0x7e) {
      i_ = j;  // a broken sequence: drop it
      return;
    }
    const std::string_view seq = text_.substr(i_ + 1, j - i_);
    i_ = j + 1;
    const char final = seq.back();
    const std::string_view intermediates = seq.substr(0, seq.size() - 1);
    if (intermediates == "(") {
      gl_ = set_of_94(final);
    } else if (intermediates == ")") {
      gr_ = set_of_94(final);
    } else if (intermediates == "-") {
      gr_ = set_of_96(final);
    } else if (intermediates == "$(") {
      gl_ = set_of_94x94(final);
    } else if (intermediates == "$)") {
      gr_ = set_of_94x94(final);
    } else if (intermediates == "%" && final == 'G') {
      utf8_segment();
    } else if (intermediates == "%/" && final >= '0' && final <= '4') {
      extended_segment(final == '0' ? 1 : static_cast<std::size_t>(final - '0'));
    }
    // Anything else (direction, revision, unknown sets) changes nothing that is shown.
  }

  // ESC % G … ESC % @: UTF-8 as it is.
  void utf8_segment() {
    flush();
    std::size_t end = text_.find("\x1b%@", i_);
    if (end == std::string_view::npos) end = text_.size();
    out_ += to_valid_utf8(text_.substr(i_, end - i_));
    i_ = std::min(text_.size(), end + 3);
  }

  // ESC % / F M L, then M L more bytes: an encoding name, STX, and text in that encoding.
  void extended_segment(std::size_t width) {
    flush();
    if (i_ + 2 > text_.size()) {
      i_ = text_.size();
      return;
    }
    const auto m = static_cast<unsigned char>(text_[i_]),
               l = static_cast<unsigned char>(text_[i_ + 1]);
    i_ += 2;
    if (m < 0x80 || l < 0x80) return;
    const std::size_t length =
        std::min<std::size_t>((m - 0x80) * 128 + (l - 0x80), text_.size() - i_);
    const std::string_view segment = text_.substr(i_, length);
    i_ += length;
    const std::size_t stx = segment.find('\x02');
    if (stx == std::string_view::npos) {
      out_ += kReplacement;
      return;
    }
    const std::string charset = extended_charset(segment.substr(0, stx), width);
    append_converted(out_, segment.substr(stx + 1), charset.c_str(), width);
  }

  // CSI, parameters 0x30-0x3F, intermediates 0x20-0x2F, a final byte (the direction marks).
  void skip_control_sequence() {
    ++i_;
    while (i_ < text_.size() && text_[i_] >= 0x20 && text_[i_] <= 0x3f) ++i_;
    if (i_ < text_.size()) ++i_;
  }

  std::string_view text_;
  std::size_t i_ = 0;
  CharacterSet gl_ = kAscii;
  CharacterSet gr_ = kLatin1Right;
  CharacterSet run_set_ = kAscii;
  std::string run_;
  std::string out_;
};

}  // namespace

std::string text_property_to_utf8(std::string_view bytes, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::kLatin1:
      return latin1_to_utf8(bytes);
    case TextEncoding::kCompoundText:
      return CompoundTextDecoder(bytes).decode();
    case TextEncoding::kUtf8:
      break;
  }
  return to_valid_utf8(bytes);
}

}  // namespace lumaquill::platform

#include "shell/bridge/wire_json.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "base/bounded_json.h"
#include "base/utf8.h"
#include "shell/bridge/json_walk.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace lumaquill::shell {
namespace {

using json = nlohmann::json;

// Deeper documents are refused as every JSON read is.
constexpr int kMaxDepth = kMaxJsonDepth;

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

bool is_ws(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

std::uint32_t load_le32(const char* p) {
  std::uint32_t w;
  std::memcpy(&w, p, 4);
  if constexpr (!kLittleEndian) w = __builtin_bswap32(w);
  return w;
}

// Length of the well-formed UTF-8 sequence at `p`, or 0.
std::size_t utf8_length(const char* p, const char* end) {
  const auto decoded = decode_utf8(std::string_view(p, static_cast<std::size_t>(end - p)));
  return decoded ? decoded->length : 0;
}

// Printable ASCII other than '"' and '\\': copied as is inside strings, both ways.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 0x80; ++c) t[c] = c != '"' && c != '\\';
  return t;
}();

bool is_plain(char c) { return kPlain[static_cast<unsigned char>(c)]; }

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The number in the first `len` bytes of `x` (text bytes XOR '0', first byte lowest). Sets
// `bad` unless it is a plain integer 0-255 of 1-3 digits without a leading zero; the caller
// has checked the bytes are digits.
[[gnu::always_inline]] inline unsigned small_number(std::uint32_t x, unsigned len, unsigned& bad) {
  const std::uint32_t s = x << ((4 - len) & 3) * 8;  // right-aligned: the last digit in byte 3
  const unsigned v = ((s >> 8) & 0xFF) * 100 + ((s >> 16) & 0xFF) * 10 + (s >> 24);
  bad |= (len - 1 > 2) | (v > 255) | ((len >= 2) & ((x & 0xFF) == 0));
  return v;
}

// 64 bytes of a byte array, starting at an element.
struct Block {
  std::uint64_t commas;     // bit i: byte i is a comma
  bool bad;                 // an element ending in the block is not a plain integer 0-255
  std::uint8_t values[64];  // values[i]: the number whose last digit is byte i
};

// Flags from the block's bit masks: an empty element, four digits in a row, a leading zero,
// a value above 255 (`over`: bit i set where the number ending at i is).
[[gnu::always_inline]] inline bool bad_elements(std::uint64_t commas, std::uint64_t zeros,
                                                std::uint64_t over) {
  const std::uint64_t c = commas;
  const std::uint64_t d = ~commas;
  return ((c & 1) | (c & c << 1) | (d & d << 1 & d << 2 & d << 3) | (zeros & ~(d << 1) & d >> 1) |
          (over & c >> 1)) != 0;
}

#ifdef __SSE2__
// Sixteen of the block's bytes: for every position, the number of up to three digits that
// ends there, computed for all positions at once and read only where a comma follows.
template <int K>
[[gnu::always_inline]] inline void scan16(const char* p, Block& b, std::uint64_t& ok,
                                          std::uint64_t& zeros, std::uint64_t& over) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i c0 = _mm_set1_epi8('0');
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i two = _mm_set1_epi8(2);
  const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * K));
  // The bytes one and two before; the block's first element has nothing before it.
  __m128i v1, v2;
  if constexpr (K == 0) {
    v1 = _mm_slli_si128(v0, 1);
    v2 = _mm_slli_si128(v0, 2);
  } else {
    v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * K - 1));
    v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * K - 2));
  }
  const __m128i is_comma = _mm_cmpeq_epi8(v0, comma);
  const __m128i is_digit =
      _mm_cmpeq_epi8(_mm_subs_epu8(_mm_sub_epi8(v0, c0), _mm_set1_epi8(9)), zero);
  // Digit values, with commas (and the zeros shifted in) as 0 by saturation.
  const __m128i d0 = _mm_subs_epu8(v0, c0);
  const __m128i d1 = _mm_subs_epu8(v1, c0);
  const __m128i d2 = _mm_andnot_si128(_mm_cmpeq_epi8(v1, comma), _mm_subs_epu8(v2, c0));
  const __m128i tens = _mm_add_epi8(d0, _mm_add_epi8(_mm_slli_epi16(d1, 3), _mm_slli_epi16(d1, 1)));
  // Hundreds of 0-2 in bytes; anything above 255 is flagged instead.
  const __m128i d2_is_2 = _mm_cmpeq_epi8(d2, two);
  const __m128i hundreds =
      _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(d2, _mm_set1_epi8(1)), _mm_set1_epi8(100)),
                   _mm_and_si128(d2_is_2, _mm_set1_epi8(static_cast<char>(200))));
  const __m128i too_big = _mm_or_si128(
      _mm_cmpgt_epi8(d2, two), _mm_and_si128(d2_is_2, _mm_cmpgt_epi8(tens, _mm_set1_epi8(55))));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(b.values + 16 * K), _mm_add_epi8(tens, hundreds));
  auto bits = [](__m128i m) {
    return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(m))} << (16 * K);
  };
  ok |= bits(_mm_or_si128(is_comma, is_digit));
  b.commas |= bits(is_comma);
  zeros |= bits(_mm_cmpeq_epi8(v0, c0));
  over |= bits(too_big);
}
#endif

// False when the 64 bytes at `p` hold anything but digits and commas.
[[gnu::always_inline]] inline bool scan_block(const char* p, Block& b) {
  b.commas = 0;
#ifdef __SSE2__
  std::uint64_t ok = 0, zeros = 0, over = 0;
  scan16<0>(p, b, ok, zeros, over);
  scan16<1>(p, b, ok, zeros, over);
  scan16<2>(p, b, ok, zeros, over);
  scan16<3>(p, b, ok, zeros, over);
  if (ok != ~std::uint64_t{0}) return false;
  b.bad = bad_elements(b.commas, zeros, over);
  return true;
#else
  for (int i = 0; i < 64; ++i) {
    if (!is_digit(p[i]) && p[i] != ',') return false;
    b.commas |= std::uint64_t{p[i] == ','} << i;
  }
  unsigned bad = b.commas == 0;
  unsigned start = 0;
  for (std::uint64_t c = b.commas; c != 0; c &= c - 1) {
    const auto pos = static_cast<unsigned>(std::countr_zero(c));
    const unsigned v = small_number(load_le32(p + start) ^ 0x30303030u, pos - start, bad);
    if (pos > 0) b.values[pos - 1] = static_cast<std::uint8_t>(v);
    start = pos + 1;
  }
  b.bad = bad;
  return true;
#endif
}

struct BlockRun {
  const char* p;  // after the last element read
  std::size_t n;  // elements written
  bool bad;       // an element is not a plain integer 0-255: the array is not a byte array
};

// Each block depends on where the one before ended, so the text is fetched well ahead: the
// hardware does not always, and a block waiting on memory stalls the whole chain. (Integer
// arithmetic: the address may lie past the text, which a prefetch tolerates.)
[[gnu::always_inline]] inline void prefetch_ahead(const char* p) {
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(p) + 4096));
}

// Reads whole blocks from `p` while they hold only digits and commas and there is room for one
// more in `out` (`room` elements; the writers may store 8 bytes past their last element).
using BlockRunFn = BlockRun (*)(const char* p, const char* end, std::uint8_t* out,
                                std::size_t room);

BlockRun run_blocks_base(const char* p, const char* end, std::uint8_t* out, std::size_t room) {
  Block b;
  std::size_t n = 0;
  while (end - p >= 64 + 4 && n + 32 + 8 <= room) {
    prefetch_ahead(p);
    if (!scan_block(p, b)) break;
    if (b.bad || b.commas == 0) return {p, n, true};
    for (std::uint64_t c = b.commas; c != 0; c &= c - 1) {
      out[n++] = b.values[std::countr_zero(c) - 1];
    }
    p += 64 - std::countl_zero(b.commas);
  }
  return {p, n, false};
}

#if defined(__x86_64__) || defined(__i386__)
// The same with 32-byte vectors, and a shuffle that picks the values before commas eight
// positions at a time, from a table indexed by which of the eight are followed by one.
constexpr std::array<std::uint64_t, 256> kPick = [] {
  std::array<std::uint64_t, 256> table{};
  for (unsigned m = 0; m < 256; ++m) {
    unsigned k = 0;
    for (unsigned i = 0; i < 8; ++i) {
      if (m >> i & 1) table[m] |= std::uint64_t{i} << (8 * k++);
    }
  }
  return table;
}();

template <int K>
[[gnu::target("avx2"), gnu::always_inline]] inline std::uint64_t mask32(__m256i m) {
  return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(m))} << (32 * K);
}

template <int K>
[[gnu::target("avx2"), gnu::always_inline]] inline void scan32(const char* p, Block& b,
                                                               std::uint64_t& ok,
                                                               std::uint64_t& zeros,
                                                               std::uint64_t& over) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i c0 = _mm256_set1_epi8('0');
  const __m256i comma = _mm256_set1_epi8(',');
  const __m256i two = _mm256_set1_epi8(2);
  const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * K));
  __m256i v1, v2;
  if constexpr (K == 0) {
    const __m256i before = _mm256_permute2x128_si256(v0, v0, 0x08);  // zeros, then v0's low half
    v1 = _mm256_alignr_epi8(v0, before, 15);
    v2 = _mm256_alignr_epi8(v0, before, 14);
  } else {
    v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * K - 1));
    v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * K - 2));
  }
  const __m256i is_comma = _mm256_cmpeq_epi8(v0, comma);
  const __m256i is_digit =
      _mm256_cmpeq_epi8(_mm256_subs_epu8(_mm256_sub_epi8(v0, c0), _mm256_set1_epi8(9)), zero);
  const __m256i d0 = _mm256_subs_epu8(v0, c0);
  const __m256i d1 = _mm256_subs_epu8(v1, c0);
  const __m256i d2 = _mm256_andnot_si256(_mm256_cmpeq_epi8(v1, comma), _mm256_subs_epu8(v2, c0));
  const __m256i tens =
      _mm256_add_epi8(d0, _mm256_add_epi8(_mm256_slli_epi16(d1, 3), _mm256_slli_epi16(d1, 1)));
  const __m256i d2_is_2 = _mm256_cmpeq_epi8(d2, two);
  const __m256i hundreds = _mm256_or_si256(
      _mm256_and_si256(_mm256_cmpeq_epi8(d2, _mm256_set1_epi8(1)), _mm256_set1_epi8(100)),
      _mm256_and_si256(d2_is_2, _mm256_set1_epi8(static_cast<char>(200))));
  const __m256i too_big =
      _mm256_or_si256(_mm256_cmpgt_epi8(d2, two),
                      _mm256_and_si256(d2_is_2, _mm256_cmpgt_epi8(tens, _mm256_set1_epi8(55))));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(b.values + 32 * K),
                      _mm256_add_epi8(tens, hundreds));
  ok |= mask32<K>(_mm256_or_si256(is_comma, is_digit));
  b.commas |= mask32<K>(is_comma);
  zeros |= mask32<K>(_mm256_cmpeq_epi8(v0, c0));
  over |= mask32<K>(too_big);
}

[[gnu::target("avx2,popcnt")]] BlockRun run_blocks_avx2(const char* p, const char* end,
                                                        std::uint8_t* out, std::size_t room) {
  Block b;
  std::size_t n = 0;
  while (end - p >= 64 + 4 && n + 32 + 8 <= room) {
    b.commas = 0;
    prefetch_ahead(p);
    std::uint64_t ok = 0, zeros = 0, over = 0;
    scan32<0>(p, b, ok, zeros, over);
    scan32<1>(p, b, ok, zeros, over);
    if (ok != ~std::uint64_t{0}) break;
    if (b.commas == 0 || bad_elements(b.commas, zeros, over)) return {p, n, true};
    const std::uint64_t ends = b.commas >> 1;
    for (int g = 0; g < 8; ++g) {
      const auto m = static_cast<unsigned>(ends >> (8 * g) & 0xFF);
      const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b.values + 8 * g));
      const __m128i pick = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&kPick[m]));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + n), _mm_shuffle_epi8(v, pick));
      n += static_cast<std::size_t>(__builtin_popcount(m));
    }
    p += 64 - std::countl_zero(b.commas);
  }
  return {p, n, false};
}

BlockRunFn pick_run_blocks() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") ? run_blocks_avx2
                                                                            : run_blocks_base;
}
#else
BlockRunFn pick_run_blocks() { return run_blocks_base; }
#endif

// Out-of-range results of from_chars (overflow and underflow alike) are settled by strtod
// in the C locale, as nlohmann does: underflow gives zero, overflow infinity.
double strtod_c(const char* first, const char* last) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  const std::string token(first, last);
  if (c_locale) return strtod_l(token.c_str(), nullptr, c_locale);
  // Without a C locale strtod would read the user's decimal sign: tell underflow from overflow
  // by the number's decimal magnitude instead (the place of its first significant digit plus
  // its exponent).
  const bool negative = token.starts_with('-');
  long magnitude = 0;
  bool seen_point = false, seen_digit = false;
  std::size_t i = negative ? 1 : 0;
  for (; i < token.size() && token[i] != 'e' && token[i] != 'E'; ++i) {
    if (token[i] == '.') {
      seen_point = true;
    } else if (token[i] != '0' || seen_digit) {
      seen_digit = true;
      if (!seen_point) ++magnitude;
    } else if (seen_point) {
      --magnitude;
    }
  }
  if (i < token.size()) {
    long exponent = 0;
    const char* e = token.data() + i + 1;
    if (*e == '+') ++e;
    std::from_chars(e, token.data() + token.size(), exponent);
    magnitude += exponent;
  }
  const double settled = magnitude < 0 ? 0.0 : std::numeric_limits<double>::infinity();
  return negative ? -settled : settled;
}

class Parser {
 public:
  explicit Parser(std::string_view text)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  Result<json> run() {
    json value;
    skip_ws();
    if (!parse_value(value, 0)) return Error{error_text()};
    skip_ws();
    if (p_ != end_) {
      fail("unexpected characters after the value");
      return Error{error_text()};
    }
    return value;
  }

 private:
  static constexpr std::size_t kChunk = 4096;

  bool fail(const char* what) { return fail_at(p_, what); }
  bool fail_at(const char* at, const char* what) {
    error_at_ = at;
    error_ = at == end_ ? "unexpected end of input" : what;
    return false;
  }

  std::string error_text() const {
    std::size_t line = 1;
    const char* line_start = begin_;
    for (const char* q = begin_; q < error_at_; ++q) {
      if (*q == '\n') {
        ++line;
        line_start = q + 1;
      }
    }
    return std::string(error_) + " at line " + std::to_string(line) + " column " +
           std::to_string(error_at_ - line_start + 1);
  }

  void skip_ws() {
    while (p_ < end_ && is_ws(*p_)) ++p_;
  }

  bool parse_value(json& out, int depth) {
    if (p_ == end_) return fail("expected value");
    switch (*p_) {
      case '{':
        return parse_object(out, depth);
      case '[':
        return parse_array(out, depth);
      case '"': {
        std::string s;
        if (!parse_string(s)) return false;
        out = std::move(s);
        return true;
      }
      case 't':
        return parse_literal("true", true, out);
      case 'f':
        return parse_literal("false", false, out);
      case 'n':
        return parse_literal("null", nullptr, out);
      default:
        if (*p_ == '-' || is_digit(*p_)) return parse_number(out);
        return fail("expected value");
    }
  }

  template <typename T>
  bool parse_literal(std::string_view word, T value, json& out) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() ||
        std::string_view(p_, word.size()) != word) {
      // Point at the first wrong character so truncation reads as end of input.
      const char* q = p_;
      for (char c : word) {
        if (q == end_ || *q != c) break;
        ++q;
      }
      return fail_at(q, "invalid literal");
    }
    p_ += word.size();
    out = value;
    return true;
  }

  bool parse_number(json& out) {
    const char* const start = p_;
    const char* q = p_;
    if (*q == '-') ++q;
    if (q == end_ || !is_digit(*q)) return fail_at(q, "invalid number");
    if (*q == '0') {
      ++q;
      if (q < end_ && is_digit(*q)) return fail_at(q, "leading zero in number");
    } else {
      while (q < end_ && is_digit(*q)) ++q;
    }
    bool integer = true;
    if (q < end_ && *q == '.') {
      ++q;
      if (q == end_ || !is_digit(*q)) return fail_at(q, "invalid number");
      while (q < end_ && is_digit(*q)) ++q;
      integer = false;
    }
    if (q < end_ && (*q == 'e' || *q == 'E')) {
      ++q;
      if (q < end_ && (*q == '+' || *q == '-')) ++q;
      if (q == end_ || !is_digit(*q)) return fail_at(q, "invalid number");
      while (q < end_ && is_digit(*q)) ++q;
      integer = false;
    }
    p_ = q;
    // Integers that do not fit their type become floats, as with nlohmann.
    if (integer) {
      if (*start == '-') {
        json::number_integer_t v;
        if (std::from_chars(start, q, v).ec == std::errc{}) {
          out = v;
          return true;
        }
      } else {
        json::number_unsigned_t v;
        if (std::from_chars(start, q, v).ec == std::errc{}) {
          out = v;
          return true;
        }
      }
    }
    double d = 0;
    if (std::from_chars(start, q, d).ec == std::errc::result_out_of_range) d = strtod_c(start, q);
    if (!std::isfinite(d)) return fail_at(start, "number out of range");
    out = d;
    return true;
  }

  // Strings are strict: invalid UTF-8, unpaired surrogate escapes and bare control
  // characters are errors (nothing is replaced), as with nlohmann's parser.
  bool parse_string(std::string& out) {
    ++p_;  // the opening quote
    for (;;) {
      const char* run = p_;
      while (p_ < end_ && is_plain(*p_)) ++p_;
      out.append(run, p_);
      if (p_ == end_) return fail("unterminated string");
      const unsigned char c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c == '\\') {
        if (!parse_escape(out)) return false;
      } else if (c < 0x20) {
        return fail("control character in string");
      } else {
        const std::size_t n = utf8_length(p_, end_);
        if (n == 0) return fail("invalid UTF-8 in string");
        out.append(p_, n);
        p_ += n;
      }
    }
  }

  bool parse_hex4(const char* at, std::uint32_t& cp) {
    cp = 0;
    for (int i = 0; i < 4; ++i) {
      if (at + i == end_) return fail_at(end_, "");
      const char h = at[i];
      std::uint32_t d;
      if (h >= '0' && h <= '9') {
        d = static_cast<std::uint32_t>(h - '0');
      } else if (h >= 'a' && h <= 'f') {
        d = static_cast<std::uint32_t>(h - 'a' + 10);
      } else if (h >= 'A' && h <= 'F') {
        d = static_cast<std::uint32_t>(h - 'A' + 10);
      } else {
        return fail_at(at + i, "invalid \\u escape");
      }
      cp = cp << 4 | d;
    }
    return true;
  }

  bool parse_escape(std::string& out) {
    const char* const backslash = p_;
    if (end_ - p_ < 2) return fail_at(end_, "");
    const char e = p_[1];
    p_ += 2;
    switch (e) {
      case '"':
      case '\\':
      case '/':
        out += e;
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u':
        break;
      default:
        return fail_at(backslash, "invalid escape");
    }
    std::uint32_t cp;
    if (!parse_hex4(p_, cp)) return false;
    p_ += 4;
    if (cp >= 0xDC00 && cp <= 0xDFFF) return fail_at(backslash, "unpaired surrogate");
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (p_ == end_ || (p_[0] == '\\' && p_ + 1 == end_)) return fail_at(end_, "");
      if (p_[0] != '\\' || p_[1] != 'u') return fail_at(backslash, "unpaired surrogate");
      std::uint32_t low;
      if (!parse_hex4(p_ + 2, low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return fail_at(backslash, "unpaired surrogate");
      p_ += 6;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, cp);
    return true;
  }

  bool parse_object(json& out, int depth) {
    if (depth >= kMaxDepth) return fail("nesting too deep");
    ++p_;
    out = json::object();
    auto& object = out.get_ref<json::object_t&>();
    skip_ws();
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      return true;
    }
    for (;;) {
      skip_ws();
      if (p_ == end_ || *p_ != '"') return fail("expected string key");
      std::string key;
      if (!parse_string(key)) return false;
      skip_ws();
      if (p_ == end_ || *p_ != ':') return fail("expected ':'");
      ++p_;
      skip_ws();
      // A repeated key keeps its last value, as with nlohmann.
      if (!parse_value(object[std::move(key)], depth + 1)) return false;
      skip_ws();
      if (p_ < end_ && *p_ == ',') {
        ++p_;
      } else if (p_ < end_ && *p_ == '}') {
        ++p_;
        return true;
      } else {
        return fail("expected ',' or '}'");
      }
    }
  }

  bool parse_array(json& out, int depth) {
    if (depth >= kMaxDepth) return fail("nesting too deep");
    ++p_;
    if (parse_bytes(out)) return true;
    // Empty, or not only plain integers 0-255: the general path reads it again from its start.
    out = json::array();
    auto& array = out.get_ref<json::array_t&>();
    skip_ws();
    if (p_ < end_ && *p_ == ']') {
      ++p_;
      return true;
    }
    for (;;) {
      skip_ws();
      if (!parse_value(array.emplace_back(), depth + 1)) return false;
      skip_ws();
      if (p_ < end_ && *p_ == ',') {
        ++p_;
      } else if (p_ < end_ && *p_ == ']') {
        ++p_;
        return true;
      } else {
        return fail("expected ',' or ']'");
      }
    }
  }

  // The array after its '[' as plain integers 0-255: a binary value when there are at least
  // kBinaryMinLength of them, an array of numbers when fewer. False (nothing consumed) when
  // any element is something else, including anything malformed.
  bool parse_bytes(json& out) {
    const char* p = p_;
    const char* const end = end_;
    std::uint8_t* const chunk = chunk_.data();
    std::size_t n = 0;
    std::vector<std::uint8_t> bytes;
    static const BlockRunFn run_blocks = pick_run_blocks();

    while (p < end && is_ws(*p)) ++p;
    if (p < end && *p == ']') return false;
    for (;;) {
      // Blocks of 64 bytes holding only digits and commas. Elements are found from the comma
      // bits, so none waits on the length of the one before it.
      for (;;) {
        const BlockRun run = run_blocks(p, end, chunk + n, kChunk - n);
        p = run.p;
        n += run.n;
        if (run.bad) return false;
        if (n + 32 + 8 <= kChunk) break;  // stopped for a reason other than room
        flush_chunk(bytes, n, p);
        n = 0;
      }
      // One element with its comma, no whitespace, within the next four bytes.
      if (end - p >= 4) {
        const std::uint32_t w = load_le32(p);
        const std::uint32_t x = w ^ 0x30303030u;  // digits become 0-9
        const std::uint32_t nondigit = (((x & 0x7F7F7F7Fu) + 0x76767676u) | x) & 0x80808080u;
        const unsigned len =
            static_cast<unsigned>(std::countr_zero(nondigit | (std::uint64_t{1} << 32))) >> 3;
        unsigned bad = (std::uint64_t{w} >> (8 * len) & 0xFF) != ',';
        const unsigned v = small_number(x, len, bad);
        if (!bad) {
          chunk[n++] = static_cast<std::uint8_t>(v);
          p += len + 1;
          if (n == kChunk) {
            flush_chunk(bytes, n, p);
            n = 0;
          }
          continue;
        }
      }
      // Anything else, one element at a time: whitespace, the last element, the end of input.
      while (p < end && is_ws(*p)) ++p;
      if (p == end || !is_digit(*p)) return false;
      unsigned v = static_cast<unsigned>(*p++ - '0');
      if (v != 0) {
        for (int k = 0; k < 2 && p < end && is_digit(*p); ++k) {
          v = v * 10 + static_cast<unsigned>(*p++ - '0');
        }
      }
      if ((p < end && is_digit(*p)) || v > 255) return false;
      while (p < end && is_ws(*p)) ++p;
      if (p == end || (*p != ',' && *p != ']')) return false;
      chunk[n++] = static_cast<std::uint8_t>(v);
      if (*p++ == ']') break;
      if (n == kChunk) {
        flush_chunk(bytes, n, p);
        n = 0;
      }
    }

    if (bytes.size() + n < kBinaryMinLength) {
      // Only possible before the first flush: everything is in the chunk.
      out = json::array();
      auto& array = out.get_ref<json::array_t&>();
      array.reserve(n);
      for (std::size_t i = 0; i < n; ++i) array.emplace_back(json::number_unsigned_t{chunk[i]});
    } else {
      bytes.insert(bytes.end(), chunk, chunk + n);
      out = json::binary(std::move(bytes));
    }
    p_ = p;
    return true;
  }

  void flush_chunk(std::vector<std::uint8_t>& bytes, std::size_t n, const char* p) const {
    // Room, once, for as many elements as the rest of the text could hold (two characters
    // each): no reallocation, and pages beyond those filled are never touched.
    if (bytes.empty()) bytes.reserve(n + static_cast<std::size_t>(end_ - p) / 2 + 1);
    bytes.insert(bytes.end(), chunk_.data(), chunk_.data() + n);
  }

  const char* begin_;
  const char* p_;
  const char* end_;
  const char* error_at_ = nullptr;
  const char* error_ = "";
  std::array<std::uint8_t, kChunk> chunk_;
};

// "0,".."255," with the text's length in the last byte (in memory order).
constexpr std::array<std::uint64_t, 256> kByteText = [] {
  std::array<std::uint64_t, 256> table{};
  for (unsigned v = 0; v < 256; ++v) {
    std::array<char, 8> text{};
    unsigned len = 0;
    if (v >= 100) text[len++] = static_cast<char>('0' + v / 100);
    if (v >= 10) text[len++] = static_cast<char>('0' + v / 10 % 10);
    text[len++] = static_cast<char>('0' + v % 10);
    text[len++] = ',';
    text[7] = static_cast<char>(len);
    table[v] = std::bit_cast<std::uint64_t>(text);
  }
  return table;
}();

class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  static std::size_t estimate(const json& root) {
    std::size_t n = 0;
    walk_json(
        root,
        [&](const json& v, const JsonStep& step) {
          n += step.key != nullptr ? step.key->size() + 4 : 1;
          switch (v.type()) {
            case json::value_t::array:
            case json::value_t::object:
              n += 2;
              break;
            case json::value_t::string:
              n += v.get_ref<const json::string_t&>().size() + 2;
              break;
            case json::value_t::binary:
              n += v.get_binary().size() * 4 + 8;  // the byte writer's overhang included
              break;
            default:
              n += 24;
          }
          return true;
        },
        [](const json&) {});
    return n;
  }

  void value(const json& root) {
    walk_json(
        root,
        [&](const json& v, const JsonStep& step) {
          if (step.depth > 0 && step.index > 0) out_ += ',';
          if (step.key != nullptr) {
            if (!string(*step.key)) nlohmann_dump(json(*step.key));
            out_ += ':';
          }
          scalar_or_opening(v);
          return true;
        },
        [&](const json& done) { out_ += done.is_object() ? '}' : ']'; });
  }

 private:
  static constexpr std::size_t kChunk = 16384;

  void scalar_or_opening(const json& v) {
    switch (v.type()) {
      case json::value_t::null:
        out_ += "null";
        return;
      case json::value_t::boolean:
        out_ += v.get<bool>() ? "true" : "false";
        return;
      case json::value_t::number_integer:
        integer(v.get<json::number_integer_t>());
        return;
      case json::value_t::number_unsigned:
        integer(v.get<json::number_unsigned_t>());
        return;
      case json::value_t::string:
        if (!string(v.get_ref<const json::string_t&>())) nlohmann_dump(v);
        return;
      case json::value_t::array:
        out_ += '[';
        return;
      case json::value_t::object:
        out_ += '{';
        return;
      case json::value_t::binary:
        bytes(v.get_binary());
        return;
      default:  // floats and the parser-internal discarded value
        nlohmann_dump(v);
        return;
    }
  }

  template <typename T>
  void integer(T v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
  }

  // Escapes as nlohmann does. False (nothing written) for invalid UTF-8, which goes to
  // nlohmann's serializer so that it is replaced exactly as nlohmann replaces it.
  bool string(const std::string& s) {
    const std::size_t mark = out_.size();
    const char* p = s.data();
    const char* const end = p + s.size();
    out_ += '"';
    while (p < end) {
      const char* run = p;
      while (p < end && is_plain(*p)) ++p;
      out_.append(run, p);
      if (p == end) break;
      const unsigned char c = static_cast<unsigned char>(*p);
      if (c >= 0x80) {
        const std::size_t n = utf8_length(p, end);
        if (n == 0) {
          out_.resize(mark);
          return false;
        }
        out_.append(p, n);
        p += n;
        continue;
      }
      switch (c) {
        case '"':
          out_ += "\\\"";
          break;
        case '\\':
          out_ += "\\\\";
          break;
        case '\b':
          out_ += "\\b";
          break;
        case '\f':
          out_ += "\\f";
          break;
        case '\n':
          out_ += "\\n";
          break;
        case '\r':
          out_ += "\\r";
          break;
        case '\t':
          out_ += "\\t";
          break;
        default: {
          static constexpr char kHex[] = "0123456789abcdef";
          const char esc[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
          out_.append(esc, sizeof esc);
        }
      }
      ++p;
    }
    out_ += '"';
    return true;
  }

  // Chunks keep the zero-fill of resize() in cache just before the digits overwrite it.
  void bytes(const std::vector<std::uint8_t>& b) {
    if (b.empty()) {
      out_ += "[]";
      return;
    }
    out_ += '[';
    const std::uint8_t* src = b.data();
    std::size_t left = b.size();
    while (left > 0) {
      const std::size_t n = std::min(left, kChunk);
      const std::size_t pos = out_.size();
      out_.resize(pos + n * 4 + 4);  // each 8-byte store may reach 4 bytes past its text
      char* p = out_.data() + pos;
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t e = kByteText[src[i]];
        std::memcpy(p, &e, 8);
        p += kLittleEndian ? e >> 56 : e & 0xFF;
      }
      out_.resize(static_cast<std::size_t>(p - out_.data()));
      src += n;
      left -= n;
    }
    out_.back() = ']';  // over the last comma
  }

  void nlohmann_dump(const json& v) {
    if (!serializer_) {
      serializer_.emplace(nlohmann::detail::output_adapter<char>(out_), ' ',
                          json::error_handler_t::replace);
    }
    serializer_->dump(v, false, false, 0);
  }

  std::string& out_;
  std::optional<nlohmann::detail::serializer<json>> serializer_;
};

}  // namespace

Result<nlohmann::json> parse_wire_json(std::string_view text) { return Parser(text).run(); }

std::string dump_wire_json(const nlohmann::json& value) {
  std::string out;
  out.reserve(Writer::estimate(value));
  Writer(out).value(value);
  return out;
}

}  // namespace lumaquill::shell

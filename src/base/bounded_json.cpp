/*
 * Parses JSON into a DOM while counting values and nesting, so an oversized document is stopped
 * during the parse and not after it is built. Both entry points share parse_with_bounds(), which
 * feeds the parser's events through BoundedBuilder; each event passes its bound before the
 * library's builder stores anything. The first error is kept and returned in place of the partly
 * built value.
 */
#include "base/bounded_json.h"

#include <string>
#include <utility>

namespace lumaquill {
namespace {

using json = nlohmann::json;

// nlohmann's DOM builder with the bounds checked at each value; a false return stops the parse
// where it stands.
class BoundedBuilder : public nlohmann::detail::json_sax_dom_parser<json> {
  using Dom = nlohmann::detail::json_sax_dom_parser<json>;

 public:
  // The false turns off the base builder's exceptions, so errors come back as results. bounds_ is
  // a reference, so the bounds must outlive the builder.
  BoundedBuilder(json& out, const JsonBounds& bounds) : Dom(out, false), bounds_(bounds) {}

  bool null() { return count() && Dom::null(); }
  bool boolean(bool v) { return count() && Dom::boolean(v); }
  bool number_integer(json::number_integer_t v) { return count() && Dom::number_integer(v); }
  bool number_unsigned(json::number_unsigned_t v) { return count() && Dom::number_unsigned(v); }
  bool number_float(json::number_float_t v, const json::string_t& s) {
    return count() && Dom::number_float(v, s);
  }
  bool string(json::string_t& v) { return count() && Dom::string(v); }
  bool binary(json::binary_t& v) { return count() && Dom::binary(v); }
  bool start_object(std::size_t n) { return enter() && Dom::start_object(n); }
  bool end_object() {
    --depth_;
    return Dom::end_object();
  }
  bool start_array(std::size_t n) { return enter() && Dom::start_array(n); }
  bool end_array() {
    --depth_;
    return Dom::end_array();
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    // what() opens with the library's tag, "[json.exception.parse_error.101] ".
    std::string_view text = e.what();
    // Matching only the common start of the tag also covers other kinds, such as the out-of-range
    // error for a number like 1e400.
    if (text.starts_with("[json.exception.")) {
      if (const auto end = text.find("] "); end != std::string_view::npos) {
        text.remove_prefix(end + 2);
      }
    }
    return fail(std::string(text));
  }

  Result<json> result(bool parsed, json value) {
    if (!error_.empty()) return Error{std::move(error_)};
    if (!parsed) return Error{"the JSON text could not be read"};
    return value;
  }

 private:
  bool fail(std::string text) {
    if (error_.empty()) error_ = std::move(text);
    return false;
  }
  // An array counts as well as its elements: with max_values at 3, "[1,2]" passes and "[1,2,3]"
  // fails on its last element. Object keys are not counted.
  bool count() {
    if (++values_ > bounds_.max_values) {
      return fail("more than " + std::to_string(bounds_.max_values) + " values");
    }
    return true;
  }
  // Each successful enter() is paired with the decrement in end_object() or end_array(), so depth_
  // is the number of containers open now. With max_depth at 1, "[1]" passes and "[[1]]" is
  // refused.
  bool enter() {
    if (++depth_ > bounds_.max_depth) {
      return fail("nesting deeper than " + std::to_string(bounds_.max_depth) + " levels");
    }
    return count();
  }

  const JsonBounds& bounds_;
  std::size_t values_ = 0;
  int depth_ = 0;
  std::string error_;
};

template <class Input>
Result<json> parse_with_bounds(Input&& input, const JsonBounds& bounds) {
  json value;
  BoundedBuilder builder(value, bounds);
  const bool parsed = json::sax_parse(std::forward<Input>(input), &builder);
  return builder.result(parsed, std::move(value));
}

}  // namespace

Result<json> parse_bounded_json(std::string_view text, const JsonBounds& bounds) {
  // Exactly max_bytes is still accepted; a longer text is refused before any of it is parsed.
  if (text.size() > bounds.max_bytes) {
    return Error{"more than " + std::to_string(bounds.max_bytes) + " bytes"};
  }
  return parse_with_bounds(text, bounds);
}

Result<json> parse_bounded_json(std::istream& in, const JsonBounds& bounds) {
  return parse_with_bounds(in, bounds);
}

}  // namespace lumaquill

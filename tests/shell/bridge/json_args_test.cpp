/*
 * Checks how command arguments and their members are read from JSON into C++ types, and the exact
 * fault text when they do not fit. A request is built around a JSON body, an argument is read by
 * key, and object arguments pass through a chain of member reads. Faults gain a prefix at each
 * level on the way out, so the final text leads from the command to the member at fault. Required,
 * optional and defaulted targets treat absence and null differently.
 */
#include "shell/bridge/json_args.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace lumaquill::shell {
namespace {

using nlohmann::json;

InvokeRequest request(json args) {
  InvokeRequest request;
  request.command = "cmd";
  request.args = std::move(args);
  return request;
}

// The text a read gives, "" when it read (into `out`).
template <class T>
std::string fault_of(const json& args, T& out) {
  // The command and key are fixed, which is why the expected texts in these tests speak of `cmd`
  // and `k`.
  auto read = read_arg<T>("cmd", "k", request(args));
  if (!read) return read.error();
  // Reached on success alone; after a fault `out` keeps its old value.
  out = *std::move(read);
  return "";
}

// For reads made elsewhere: gives the error, or "" on success, so that one comparison covers both
// outcomes.
template <class T>
std::string fault_text(const Result<T>& read) {
  return read ? "" : read.error();
}

// A body that is no object has no keys: required arguments are missing, optional ones absent.
TEST(JsonArgsTest, BodiesThatAreNoObjectHoldNoArguments) {
  // "{}" is an object but lacks the key, and has to give the same text as the bodies that are no
  // object.
  for (const char* body : {"null", "1", "-1.5", "\"x\"", "[1,2]", "true", "{}"}) {
    SCOPED_TRACE(body);
    std::string text;
    EXPECT_EQ(fault_of(json::parse(body), text),
              "invalid args `k` for command `cmd`: command cmd missing required key k");
    // Starts with a value so that the check can tell an absent argument written as nullopt from a
    // target left untouched.
    std::optional<std::string> maybe = "kept?";
    EXPECT_EQ(fault_of(json::parse(body), maybe), "");
    EXPECT_EQ(maybe, std::nullopt);
  }
}

// A null for a plain number is a type fault, while an optional takes it as absent. A value of the
// wrong type remains a fault for an optional too: "true" in quotes is no boolean.
TEST(JsonArgsTest, NullIsAbsentOnlyForOptionalTargets) {
  const json args = json::parse(R"({"k": null})");
  std::uint64_t id = 0;
  EXPECT_EQ(fault_of(args, id),
            "invalid args `k` for command `cmd`: invalid type: null, expected u64");
  std::optional<std::uint64_t> maybe;
  EXPECT_EQ(fault_of(args, maybe), "");
  EXPECT_EQ(maybe, std::nullopt);
  std::optional<bool> flag;
  EXPECT_EQ(
      fault_of(json::parse(R"({"k": "true"})"), flag),
      R"(invalid args `k` for command `cmd`: invalid type: string "true", expected a boolean)");
}

// One member for each way of reading: a required one, an optional one, and two whose initial
// values stand when the input leaves them out.
struct Options {
  std::string label;
  std::optional<double> width;
  bool visible = true;
  std::vector<std::string> tags;
};

// Into a value read before, to show what absent members leave of it.
Result<void> read_options_into(const json& value, Options& out) {
  // read() faults on a missing label but sets a missing width to nullopt. keep() leaves its target
  // as it was when the member is absent or null, though a value of the wrong type is still a
  // fault.
  return MemberReader(value)
      .read("label", out.label)
      .read("width", out.width)
      .keep("visible", out.visible)
      .keep("tags", out.tags)
      .result();
}

Result<Options> read_options(const json& value) {
  // Starting from a fresh Options makes the struct's own initial values the defaults that keep()
  // leaves in place.
  Options out;
  if (auto read = read_options_into(value, out); !read) return Error{std::move(read).error()};
  return out;
}

struct Nested {
  Options inner;
};

Result<Nested> read_nested(const json& value) {
  Nested out;
  // The inner reader is passed as a function, so its fault comes back through this chain and gets
  // "field `inner`: " put before it. result(out) yields the value when no member failed.
  return MemberReader(value).read("inner", out.inner, read_options).result(out);
}

// Members of an object argument: each fault names the member, outermost first.
TEST(JsonArgsTest, MemberFaultsNameTheirMember) {
  const std::string frame = "invalid args `k` for command `cmd`: ";
  const struct {
    const char* args;
    std::string fault;
  } cases[] = {
      {R"({"k": {"inner": {"label": "a"}}})", ""},
      {R"({"k": {"inner": {"label": "a", "width": null, "visible": null, "tags": null}}})", ""},
      {R"({"k": 1})", "invalid type: integer `1`, expected a map"},
      {R"({"k": []})", "invalid type: sequence, expected a map"},
      {R"({"k": {}})", "missing field `inner`"},
      {R"({"k": {"inner": "x"}})", R"(field `inner`: invalid type: string "x", expected a map)"},
      {R"({"k": {"inner": {}}})", "field `inner`: missing field `label`"},
      {R"({"k": {"inner": {"label": null}}})",
       "field `inner`: field `label`: invalid type: null, expected a string"},
      {R"({"k": {"inner": {"label": "a", "width": "1"}}})",
       R"(field `inner`: field `width`: invalid type: string "1", expected f64)"},
      {R"({"k": {"inner": {"label": "a", "visible": 0}}})",
       "field `inner`: field `visible`: invalid type: integer `0`, expected a boolean"},
      {R"({"k": {"inner": {"label": "a", "tags": ["t", 2]}}})",
       "field `inner`: field `tags`: invalid type: integer `2`, expected a string"},
      // The first fault is reported; members after it are not read.
      {R"({"k": {"inner": {"label": 1, "width": "1"}}})",
       "field `inner`: field `label`: invalid type: integer `1`, expected a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const auto read = read_arg<Nested>("cmd", "k", request(json::parse(c.args)), read_nested);
    // For {"inner": {"label": "a", "visible": 0}} the inner chain faults on `visible`, the outer
    // one adds `inner`, and read_arg adds the frame with the command and key.
    EXPECT_EQ(fault_text(read), c.fault.empty() ? "" : frame + c.fault);
  }
}

TEST(JsonArgsTest, MembersKeepTheirDefaultsWhenAbsentOrNull) {
  Options out;
  // Set beforehand, since the read below has no width and must clear this 5 instead of leaving it.
  out.width = 5;
  ASSERT_EQ(fault_text(read_options_into(json::parse(R"({"label": "a", "visible": null})"), out)),
            "");
  EXPECT_EQ(out.label, "a");
  EXPECT_EQ(out.width, std::nullopt);  // an optional target is absent, not kept
  EXPECT_TRUE(out.visible);

  // Goes into the same object, so present members have to replace what the first read left. The
  // integer 2 is accepted for a double.
  ASSERT_EQ(fault_text(read_options_into(
                json::parse(R"({"label": "b", "width": 2, "visible": false})"), out)),
            "");
  EXPECT_EQ(out.width, 2.0);
  EXPECT_FALSE(out.visible);

  const auto nested = read_nested(json::parse(R"({"inner": {"label": "c", "tags": ["t"]}})"));
  ASSERT_TRUE(nested);
  EXPECT_EQ(nested->inner.label, "c");
  EXPECT_TRUE(nested->inner.visible);
  EXPECT_EQ(nested->inner.tags, std::vector<std::string>{"t"});
}

// The body is an empty object and the target is optional, which would normally read as absent. The
// error shows that the raw flag is decided first.
TEST(JsonArgsTest, RawBodiesHoldNoJsonArguments) {
  InvokeRequest raw = request(json::object());
  raw.raw = true;
  EXPECT_EQ(fault_text(read_arg<std::optional<std::string>>("cmd", "k", raw)),
            "invalid args `k` for command `cmd`: command cmd expected a value for key k but the "
            "IPC call used a bytes payload");
}

}  // namespace
}  // namespace lumaquill::shell

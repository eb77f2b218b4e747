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

// The text a read gives, "" when it read.
template <class T>
std::string fault_of(const json& args, T& out) {
  return read_arg("cmd", "k", request(args), out).value_or("");
}

// A body that is no object has no keys: required arguments are missing, optional ones absent.
TEST(JsonArgsTest, BodiesThatAreNoObjectHoldNoArguments) {
  for (const char* body : {"null", "1", "-1.5", "\"x\"", "[1,2]", "true", "{}"}) {
    SCOPED_TRACE(body);
    std::string text;
    EXPECT_EQ(fault_of(json::parse(body), text),
              "invalid args `k` for command `cmd`: command cmd missing required key k");
    std::optional<std::string> maybe = "kept?";
    EXPECT_EQ(fault_of(json::parse(body), maybe), "");
    EXPECT_EQ(maybe, std::nullopt);
  }
}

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

struct Options {
  std::string label;
  std::optional<double> width;
  bool visible = true;
  std::vector<std::string> tags;
};

ReadFault read_options(const json& value, Options& out) {
  return MemberReader(value)
      .read("label", out.label)
      .read("width", out.width)
      .keep("visible", out.visible)
      .keep("tags", out.tags)
      .fault();
}

struct Nested {
  Options inner;
};

ReadFault read_nested(const json& value, Nested& out) {
  return MemberReader(value).read("inner", out.inner, read_options).fault();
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
    Nested out;
    const ReadFault fault = read_arg("cmd", "k", request(json::parse(c.args)), out, read_nested);
    EXPECT_EQ(fault.value_or(""), c.fault.empty() ? "" : frame + c.fault);
  }
}

TEST(JsonArgsTest, MembersKeepTheirDefaultsWhenAbsentOrNull) {
  Nested out;
  out.inner.width = 5;
  ASSERT_EQ(read_nested(json::parse(R"({"inner": {"label": "a", "visible": null}})"), out),
            std::nullopt);
  EXPECT_EQ(out.inner.label, "a");
  EXPECT_EQ(out.inner.width, std::nullopt);  // an optional target is absent, not kept
  EXPECT_TRUE(out.inner.visible);

  ASSERT_EQ(
      read_nested(json::parse(R"({"inner": {"label": "b", "width": 2, "visible": false}})"), out),
      std::nullopt);
  EXPECT_EQ(out.inner.width, 2.0);
  EXPECT_FALSE(out.inner.visible);
}

TEST(JsonArgsTest, RawBodiesHoldNoJsonArguments) {
  InvokeRequest raw = request(json::object());
  raw.raw = true;
  std::optional<std::string> maybe;
  EXPECT_EQ(read_arg("cmd", "k", raw, maybe).value_or(""),
            "invalid args `k` for command `cmd`: command cmd expected a value for key k but the "
            "IPC call used a bytes payload");
}

}  // namespace
}  // namespace lumaquill::shell

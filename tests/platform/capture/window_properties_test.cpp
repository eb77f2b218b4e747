/*
 * Checks the decisions made from a window's properties alone: its title, its application name,
 * whether it is open and whether it belongs in the window list. The properties are filled in by
 * hand, so no X server is needed. Each test walks a table and passes one property set per row to a
 * single function.
 */
#include "platform/capture/window_properties.h"

#include <gtest/gtest.h>

namespace lumaquill::platform {
namespace {

TEST(WindowPropertiesTest, TitlePrefersTheNetNameAndDecodesEachByItsType) {
  constexpr auto kLatin1 = TextEncoding::kLatin1;
  constexpr auto kCompound = TextEncoding::kCompoundText;
  const struct {
    const char* what;
    // Fields a row leaves out keep their defaults. The type beside each name decides its decoding:
    // with Latin-1 the byte 0xe9 becomes é, while in compound text ESC - F first selects the Greek
    // set for the high bytes.
    WindowProperties p;
    std::string title;
  } cases[] = {
      {"both", {.net_wm_name = "Документ — Editor", .wm_name = "Dokument"}, "Документ — Editor"},
      {"an empty net name falls back", {.net_wm_name = "", .wm_name = "old"}, "old"},
      {"a net name of type STRING",
       {.net_wm_name = "caf\xe9", .net_wm_name_type = kLatin1, .wm_name = "cafe"},
       "café"},
      {"legacy Latin-1", {.wm_name = "caf\xe9", .wm_name_type = kLatin1}, "café"},
      {"legacy compound text",
       {.wm_name = "\x1b-F\xc5\xeb\xeb\xdc\xe4\xe1", .wm_name_type = kCompound},
       "Ελλάδα"},
      {"legacy of another encoding, kept", {.wm_name = "plain"}, "plain"},
      {"none", {}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(window_title(c.p), c.title) << c.what;
}

TEST(WindowPropertiesTest, AppNameIsTheClassElseTheInstance) {
  using namespace std::string_literals;
  const struct {
    // The property holds instance and class, each ended by a NUL. The s suffix keeps those NULs,
    // which a plain literal would lose at the first one. An empty class falls back to the
    // instance, and two empty parts give no name rather than an empty one.
    std::optional<std::string> wm_class;
    std::optional<std::string> app;
  } cases[] = {
      {"Navigator\0firefox\0"s, "firefox"},
      {"gimp\0\0"s, "gimp"},
      {"xterm"s, "xterm"},
      {"\0\0"s, std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    WindowProperties p;
    p.wm_class = c.wm_class;
    EXPECT_EQ(window_app_name(p), c.app) << (c.wm_class ? *c.wm_class : "(none)");
  }
}

TEST(WindowPropertiesTest, OpenMeansNormalOrIconic) {
  const struct {
    // ICCCM numbers normal 1 and iconic 3, so the row with 2 catches a range check used in place
    // of two comparisons. A window without the property counts as not open.
    std::optional<std::uint32_t> state;
    bool open;
  } cases[] = {{kNormalState, true},
               {kIconicState, true},
               {kWithdrawnState, false},
               {std::nullopt, false},
               {2u, false}};
  for (const auto& c : cases) {
    WindowProperties p;
    p.wm_state = c.state;
    EXPECT_EQ(window_is_open(p), c.open) << (c.state ? std::to_string(*c.state) : "none");
  }
}

TEST(WindowPropertiesTest, LeavesOutOwnWindowsTheDesktopDocksAndUntitledHelpers) {
  constexpr std::uint32_t kOwn = 4242;
  const struct {
    const char* what;
    // A missing title alone does not hide a window: the untitled dialog is listed and the untitled
    // tool bar is not. When several types are given the first one wins, so the order inside
    // window_types matters in these rows.
    WindowProperties p;
    bool listed;
  } cases[] = {
      {"plain window", {.net_wm_name = "x"}, true},
      {"another process", {.net_wm_name = "x", .pid = 17u}, true},
      {"this process", {.net_wm_name = "x", .pid = kOwn}, false},
      {"desktop",
       {.net_wm_name = "Desktop", .window_types = {"_NET_WM_WINDOW_TYPE_DESKTOP"}},
       false},
      {"titled panel",
       {.net_wm_name = "Panel", .window_types = {"_NET_WM_WINDOW_TYPE_DOCK"}},
       false},
      {"a dock that also names itself normal",
       {.net_wm_name = "Panel",
        .window_types = {"_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_NORMAL"}},
       false},
      {"untitled tool bar", {.window_types = {"_NET_WM_WINDOW_TYPE_TOOLBAR"}}, false},
      {"titled utility",
       {.net_wm_name = "Layers", .window_types = {"_NET_WM_WINDOW_TYPE_UTILITY"}},
       true},
      {"dialog", {.window_types = {"_NET_WM_WINDOW_TYPE_DIALOG"}}, true},
      {"the first type decides",
       {.window_types = {"_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DESKTOP"}},
       true},
  };
  for (const auto& c : cases) EXPECT_EQ(window_is_enumerated(c.p, kOwn), c.listed) << c.what;
}

}  // namespace
}  // namespace lumaquill::platform

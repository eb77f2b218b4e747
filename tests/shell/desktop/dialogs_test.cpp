/*
 * Checks the parts of the dialogs that need no window: the buttons a set of options leads to, the
 * answers that suit each kind of dialog, and the answers from a file that stand in for a person.
 * That file holds a JSON array from which each dialog takes the first element, and a log beside it
 * gains a line per request. The fixture writes the array, takes answers and reads both files back,
 * so what one call leaves over is the next call's input. The last test covers the environment
 * variable that must be set before any test hook is seen.
 */
#include "shell/desktop/dialogs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/test_env.h"
#include "scoped_env.h"
#include "temp_folder.h"

namespace lumaquill::shell {
namespace {

using nlohmann::json;

// Flattens a layout into one line, so a case fixes the order, labels, answers and closing answer
// together. dump() keeps the types apart: a text answer shows in quotes, as in Ok="Ok", a boolean
// without, as in Yes=true.
std::string labels_and_answers(const DialogButtons& b) {
  std::string out;
  for (const auto& button : b.buttons) out += button.label + "=" + button.answer.dump() + " ";
  return out + "close=" + b.on_close.dump();
}

// A message dialog answers with the label's text, so a custom label changes the answer too, while
// ask and confirm answer with booleans whatever the labels say. The agreeing button comes last.
// Closing gives the cancel button's answer, without one that of No, and with a lone button that
// button's own. A label given as true or left empty falls back to the standard word.
TEST(DialogButtonsTest, Layouts) {
  struct Case {
    DialogKind kind;
    // nlohmann::json makes an object of a braced list whose elements are all pairs that begin with
    // a string, which is how the cases spell theirs.
    json args;
    const char* expected;
  } cases[] = {
      {DialogKind::Message, json::object(), R"(Ok="Ok" close="Ok")"},
      {DialogKind::Message, {{"buttons", nullptr}}, R"(Ok="Ok" close="Ok")"},
      {DialogKind::Message, {{"buttons", {{"ok", "Got it"}}}}, R"(Got it="Got it" close="Got it")"},
      // The unsaved-changes question: three custom labels, closing counts as Cancel.
      {DialogKind::Message,
       {{"buttons", {{"yes", "Save"}, {"no", "Don't save"}, {"cancel", "Cancel"}}}},
       R"(Don't save="Don't save" Cancel="Cancel" Save="Save" close="Cancel")"},
      {DialogKind::Message,
       {{"buttons", {{"yes", true}, {"no", true}}}},
       R"(No="No" Yes="Yes" close="No")"},
      // Only a cancel button still gets a way to say yes.
      {DialogKind::Message,
       {{"buttons", {{"cancel", "Stop"}}}},
       R"(Stop="Stop" Ok="Ok" close="Stop")"},
      {DialogKind::Message, {{"buttons", {{"ok", ""}}}}, R"(Ok="Ok" close="Ok")"},
      {DialogKind::Message, {{"buttons", "OkCancel"}}, R"(Cancel="Cancel" Ok="Ok" close="Cancel")"},
      {DialogKind::Message, {{"buttons", "YesNo"}}, R"(No="No" Yes="Yes" close="No")"},
      {DialogKind::Message,
       {{"buttons", "YesNoCancel"}},
       R"(No="No" Cancel="Cancel" Yes="Yes" close="Cancel")"},
      {DialogKind::Message, {{"buttons", "Unknown"}}, R"(Ok="Ok" close="Ok")"},
      {DialogKind::Ask, json::object(), R"(No=false Yes=true close=false)"},
      {DialogKind::Confirm, json::object(), R"(Cancel=false Ok=true close=false)"},
      {DialogKind::Ask,
       {{"okLabel", "Merge"}, {"cancelLabel", "Keep"}},
       R"(Keep=false Merge=true close=false)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(labels_and_answers(dialog_buttons(c.kind, c.args)), c.expected) << c.args.dump();
  }
}

// Null fits both open and save, but a list fits open alone, and only if all its elements are
// strings.
TEST(DialogAnswerTest, FitsTheKind) {
  struct Case {
    DialogKind kind;
    json answer;
    bool fits;
  } cases[] = {
      {DialogKind::Open, "/tmp/a.png", true}, {DialogKind::Open, json::array({"/a", "/b"}), true},
      {DialogKind::Open, nullptr, true},      {DialogKind::Open, json::array({"/a", 1}), false},
      {DialogKind::Open, true, false},        {DialogKind::Save, "/tmp/x.lqp", true},
      {DialogKind::Save, nullptr, true},      {DialogKind::Save, json::array({"/a"}), false},
      {DialogKind::Message, "Save", true},    {DialogKind::Message, true, false},
      {DialogKind::Ask, true, true},          {DialogKind::Confirm, false, true},
      {DialogKind::Confirm, "Ok", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(answer_fits(c.kind, c.answer), c.fits)
        << dialog_kind_name(c.kind) << " " << c.answer.dump();
  }
}

class ScriptedAnswersTest : public ::testing::Test {
 protected:
  void write(const std::string& text) { std::ofstream(file_) << text; }
  std::string read(const std::string& path) {
    std::stringstream s;
    s << std::ifstream(path).rdbuf();
    return s.str();
  }
  // Folds both outcomes into one string: an answer as dumped JSON, an error behind an exclamation
  // mark. No JSON text begins with that mark, so the two cannot be confused.
  std::string take(DialogKind kind, const json& options = json::object()) {
    auto a = take_scripted_answer(file_, kind, options);
    if (!a) return "!" + a.error();
    return a->dump();
  }

  lumaquill::testing::TempFolder folder_{"lq-dialogs"};
  // Built from folder_, so it has to stay declared after it.
  const std::string file_ = (folder_.path() / "answers.json").string();
};

TEST_F(ScriptedAnswersTest, ConsumedInOrderAndLogged) {
  write(R"(["/tmp/x.png", "Save", true, null])");
  EXPECT_EQ(take(DialogKind::Open, {{"title", "Select Screenshot Folder"}, {"directory", true}}),
            R"("/tmp/x.png")");
  EXPECT_EQ(take(DialogKind::Message, {{"message", "Unsaved"}}), R"("Save")");
  // Answers can be added between dialogs: the file holds what is left.
  EXPECT_EQ(read(file_), R"([true,null])");
  EXPECT_EQ(take(DialogKind::Ask), "true");
  // This null is the scripted fourth answer, not a sign of an empty list. The next call finds the
  // list used up and fails, yet it is logged as well, hence the two save lines.
  EXPECT_EQ(take(DialogKind::Save), "null");
  EXPECT_EQ(take(DialogKind::Save), "!no scripted dialog answer left for a save dialog");
  // The keys are sorted because nlohmann::json keeps objects in an ordered map, so directory comes
  // before title although it was given second.
  EXPECT_EQ(read(file_ + ".log"),
            R"({"kind":"open","options":{"directory":true,"title":"Select Screenshot Folder"}})"
            "\n"
            R"({"kind":"message","options":{"message":"Unsaved"}})"
            "\n"
            R"({"kind":"ask","options":{}})"
            "\n"
            R"({"kind":"save","options":{}})"
            "\n"
            R"({"kind":"save","options":{}})"
            "\n");
}

TEST_F(ScriptedAnswersTest, Faults) {
  write(R"(["Save", true])");
  // A mistyped script is reported, and the answer is used up all the same.
  EXPECT_EQ(take(DialogKind::Confirm),
            R"(!the scripted answer "Save" does not fit a confirm dialog)");
  EXPECT_EQ(take(DialogKind::Confirm), "true");
  write("{not json");
  EXPECT_EQ(take(DialogKind::Open),
            "!the scripted dialog answers in " + file_ + " are not a JSON array");
  std::filesystem::remove(file_);
  EXPECT_EQ(take(DialogKind::Open), "!cannot read the scripted dialog answers " + file_);
}

TEST(TestEnvTest, OnlyInTestRuns) {
  using lumaquill::testing::ScopedEnv;
  // The hook stays set throughout while LQ_TEST_CONTROL goes from unset to empty to a path. Only
  // the last makes the hook visible, and a hook that is itself empty counts as unset even then.
  ScopedEnv hook("LQ_TEST_SOME_HOOK", "value");
  {
    ScopedEnv control("LQ_TEST_CONTROL", std::nullopt);
    EXPECT_EQ(test_env("LQ_TEST_SOME_HOOK"), std::nullopt);
  }
  {
    ScopedEnv control("LQ_TEST_CONTROL", "");
    EXPECT_EQ(test_env("LQ_TEST_SOME_HOOK"), std::nullopt);
  }
  ScopedEnv control("LQ_TEST_CONTROL", "/tmp/control.sock");
  EXPECT_EQ(test_env("LQ_TEST_SOME_HOOK"), "value");
  ScopedEnv empty("LQ_TEST_OTHER_HOOK", "");
  EXPECT_EQ(test_env("LQ_TEST_OTHER_HOOK"), std::nullopt);
  EXPECT_EQ(test_env("LQ_TEST_UNSET_HOOK"), std::nullopt);
}

}  // namespace
}  // namespace lumaquill::shell

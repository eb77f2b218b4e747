#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

struct _GtkWindow;

namespace lumaquill::shell {

enum class DialogKind { Open, Save, Message, Ask, Confirm };

// The kind of a dialog command ("open", "save", "message", "ask", "confirm"); nothing else.
std::optional<DialogKind> dialog_kind(std::string_view command);
const char* dialog_kind_name(DialogKind kind);

// One button of a message box: its label and what pressing it answers.
struct DialogButton {
  std::string label;
  nlohmann::json answer;
};

// The buttons of a message, ask or confirm dialog in the order they are laid out, and the
// answer when the dialog is closed without a button. `args` holds the command's arguments.
// message: buttons {ok?, cancel?, yes?, no?}, each a label (any other value keeps the
// default label "Ok", "Cancel", "Yes" or "No"), or one of the texts "Ok", "OkCancel",
// "YesNo", "YesNoCancel"; the answer is the label; with no ok or yes an "Ok" button is added.
// ask / confirm: okLabel and cancelLabel ("Yes"/"No" and "Ok"/"Cancel" by default); the answer
// is true for the ok button.
struct DialogButtons {
  std::vector<DialogButton> buttons;
  nlohmann::json on_close;
};
DialogButtons dialog_buttons(DialogKind kind, const nlohmann::json& args);

// Whether a scripted answer is of the form the dialog kind returns: open a path, a list of
// paths or null; save a path or null; message a text; ask and confirm a boolean.
bool answer_fits(DialogKind kind, const nlohmann::json& answer);

// The test hook: `file` holds a JSON array of answers; the first is taken out (the file is
// written back without it) and checked against the kind. Every request is appended to
// "<file>.log" as one JSON line {"kind", "options"} first, answered or not.
Result<nlohmann::json> take_scripted_answer(const std::string& file, DialogKind kind,
                                            const nlohmann::json& options);

using DialogDone = std::function<void(nlohmann::json answer)>;

// Shows a file chooser (open or save) modal to `parent` (may be null) and answers from its
// response signal: the main loop keeps running meanwhile. `options`: {title, directory,
// multiple, defaultPath, filters: [{name, extensions}]}.
void show_file_dialog(DialogKind kind, const nlohmann::json& options, _GtkWindow* parent,
                      DialogDone done);

// Shows a message box (message, ask, confirm) the same way; `args`: {message, title, kind}
// and the button labels of dialog_buttons.
void show_message_dialog(DialogKind kind, const nlohmann::json& args, _GtkWindow* parent,
                         DialogDone done);

}  // namespace lumaquill::shell

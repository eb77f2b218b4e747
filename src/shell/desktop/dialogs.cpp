/*
 * Turns checked JSON arguments into GTK file choosers and message boxes, and turns their responses
 * back into JSON answers. Each show function puts its callback in a heap object tied to the
 * dialog's signals, shows the dialog and returns; a signal handler later takes the callback out
 * and runs it, so one dialog gives at most one answer. The scripted path replaces the windows with
 * a file of answers, consumed from the front and held to the same answer forms.
 */
#include "shell/desktop/dialogs.h"

#include <gtk/gtk.h>

#include <cctype>
#include <filesystem>
#include <fstream>

#include "base/bounded_json.h"
#include "base/glib_ptr.h"
#include "platform/files/regular_file.h"

namespace lumaquill::shell {
namespace {

// A member of the wrong type counts as absent and gives the fallback. The contains test has to
// come first, because nlohmann's const operator[] must not be used with a key that is missing.
std::string text_or(const nlohmann::json& obj, const char* key, std::string fallback) {
  if (obj.is_object() && obj.contains(key) && obj[key].is_string()) return obj[key];
  return fallback;
}

// Only a real JSON true counts; 1 or "true" gives false.
bool flag(const nlohmann::json& obj, const char* key) {
  return obj.is_object() && obj.contains(key) && obj[key].is_boolean() && obj[key].get<bool>();
}

// GTK reads "_" in a button label as the mark of a mnemonic; labels here are shown as given.
std::string literal_label(const std::string& label) {
  // Doubling the underscore makes GTK draw one: "save_as" is passed on as "save__as" and shows as
  // "save_as".
  std::string out;
  for (char c : label) {
    out += c;
    if (c == '_') out += '_';
  }
  return out;
}

// "*.png" for GTK's case-sensitive patterns, spelt so that "SHOT.PNG" matches too.
std::string extension_pattern(const std::string& extension) {
  // An empty extension matches every file, just as "*" does.
  if (extension == "*" || extension.empty()) return "*";
  std::string out = "*.";
  // Each letter becomes a set of both cases, so "png" gives "*.[pP][nN][gG]" and "mp3" gives
  // "*.[mM][pP]3". The loop variable is unsigned because std::isalpha is undefined for negative
  // values, which plain char can hold for bytes above 127.
  for (unsigned char c : extension) {
    if (std::isalpha(c)) {
      out += '[';
      out += static_cast<char>(std::tolower(c));
      out += static_cast<char>(std::toupper(c));
      out += ']';
    } else if (c == '[' || c == ']' || c == '*' || c == '?') {
      // A glob character in the extension is wrapped in a set of its own, so it matches itself:
      // "a*" ends in "[*]".
      out += '[';
      out += static_cast<char>(c);
      out += ']';
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

Result<nlohmann::json> read_json_file(const std::string& path) {
  // At most 16 MiB of text and a million values; the byte limit is applied while reading, before
  // there is anything to parse.
  constexpr JsonBounds kBounds{.max_bytes = 16 << 20, .max_values = 1'000'000};
  const auto text = platform::read_regular_file<std::string>(path, kBounds.max_bytes);
  if (!text) return Error{"cannot read the scripted dialog answers " + path};
  auto parsed = parse_bounded_json(*text, kBounds);
  if (!parsed || !parsed->is_array()) {
    return Error{"the scripted dialog answers in " + path + " are not a JSON array"};
  }
  return parsed;
}

}  // namespace

// Matching is exact and case-sensitive. The names here and in dialog_kind_name mirror each other
// and have to change together.
std::optional<DialogKind> dialog_kind(std::string_view command) {
  if (command == "open") return DialogKind::Open;
  if (command == "save") return DialogKind::Save;
  if (command == "message") return DialogKind::Message;
  if (command == "ask") return DialogKind::Ask;
  if (command == "confirm") return DialogKind::Confirm;
  return std::nullopt;
}

const char* dialog_kind_name(DialogKind kind) {
  switch (kind) {
    case DialogKind::Open:
      return "open";
    case DialogKind::Save:
      return "save";
    case DialogKind::Message:
      return "message";
    case DialogKind::Ask:
      return "ask";
    case DialogKind::Confirm:
      return "confirm";
  }
  return "";
}

// Ask and confirm answer with a boolean and have two fixed buttons, the affirmative one last. A
// message answers with the label of the pressed button, so a custom label is also the value the
// caller gets.
DialogButtons dialog_buttons(DialogKind kind, const nlohmann::json& args) {
  DialogButtons out;
  if (kind == DialogKind::Ask || kind == DialogKind::Confirm) {
    const bool ask = kind == DialogKind::Ask;
    out.buttons.push_back({text_or(args, "cancelLabel", ask ? "No" : "Cancel"), false});
    out.buttons.push_back({text_or(args, "okLabel", ask ? "Yes" : "Ok"), true});
    out.on_close = false;
    return out;
  }

  // Which of the four buttons show, with their labels; laid out as GNOME does, the
  // affirmative one last.
  struct Slot {
    const char* key;
    const char* default_label;
    // Set when the button is to be shown; a slot without a label is left out.
    std::optional<std::string> label;
  } slots[] = {{"no", "No", {}}, {"cancel", "Cancel", {}}, {"yes", "Yes", {}}, {"ok", "Ok", {}}};
  auto slot = [&](std::string_view key) -> Slot& {
    for (Slot& s : slots) {
      if (key == s.key) return s;
    }
    // Reached only for a key outside the four; the calls below use just those.
    return slots[3];
  };
  const nlohmann::json buttons =
      args.is_object() && args.contains("buttons") ? args["buttons"] : nlohmann::json();
  if (buttons.is_string()) {
    const std::string preset = buttons;
    if (preset == "OkCancel") {
      slot("ok").label = "Ok";
      slot("cancel").label = "Cancel";
    } else if (preset == "YesNo" || preset == "YesNoCancel") {
      slot("yes").label = "Yes";
      slot("no").label = "No";
      if (preset == "YesNoCancel") slot("cancel").label = "Cancel";
    }
  } else if (buttons.is_object()) {
    for (Slot& s : slots) {
      // A null label hides the button as if its key were missing, while an empty or non-text label
      // shows it with the default. {"ok": "Save", "cancel": ""} gives "Cancel" then "Save", and
      // closing the box answers "Cancel".
      if (!buttons.contains(s.key) || buttons[s.key].is_null()) continue;
      const auto& v = buttons[s.key];
      s.label = v.is_string() && !v.get<std::string>().empty() ? v.get<std::string>()
                                                               : std::string(s.default_label);
    }
  }
  // Keeps an affirmative button in every message box. This also covers the preset "Ok", an unknown
  // preset and no buttons at all; {"no": "Stop"} becomes "Stop" and "Ok".
  if (!slot("ok").label && !slot("yes").label) slot("ok").label = "Ok";
  for (const Slot& s : slots) {
    if (s.label) out.buttons.push_back({*s.label, *s.label});
  }
  // Closing the box counts as the most cautious button there is.
  for (const char* key : {"cancel", "no", "ok", "yes"}) {
    if (slot(key).label) {
      out.on_close = *slot(key).label;
      break;
    }
  }
  return out;
}

bool answer_fits(DialogKind kind, const nlohmann::json& answer) {
  switch (kind) {
    case DialogKind::Open:
      // An empty list passes too, and a list is accepted whether or not the request asked for
      // multiple files.
      if (answer.is_array()) {
        for (const auto& a : answer) {
          if (!a.is_string()) return false;
        }
        return true;
      }
      return answer.is_null() || answer.is_string();
    case DialogKind::Save:
      return answer.is_null() || answer.is_string();
    case DialogKind::Message:
      return answer.is_string();
    case DialogKind::Ask:
    case DialogKind::Confirm:
      return answer.is_boolean();
  }
  return false;
}

Result<nlohmann::json> take_scripted_answer(const std::string& file, DialogKind kind,
                                            const nlohmann::json& options) {
  {
    // Logged before the answers are read, so a request that then fails is still on record. The
    // inner scope closes the log before the rest runs.
    std::ofstream log(file + ".log", std::ios::app);
    log << nlohmann::json{{"kind", dialog_kind_name(kind)}, {"options", options}}.dump() << "\n";
  }
  auto read = read_json_file(file);
  if (!read) return Error{std::move(read).error()};
  nlohmann::json answers = *std::move(read);
  if (answers.empty()) {
    return Error{std::string("no scripted dialog answer left for a ") + dialog_kind_name(kind) +
                 " dialog"};
  }
  nlohmann::json answer = answers[0];
  // The answer is used up before it is checked against the kind, so one that does not fit is gone
  // as well and the next request gets the following one.
  answers.erase(answers.begin());
  // Written to a neighbour and renamed, so that a reader never sees half a file.
  const std::string temp = file + ".tmp";
  {
    // The scope closes the stream, which flushes its buffer, before the rename puts the new file
    // in place.
    std::ofstream out(temp, std::ios::trunc);
    out << answers.dump();
    if (!out) return Error{"cannot write the scripted dialog answers " + file};
  }
  std::error_code ec;
  std::filesystem::rename(temp, file, ec);
  if (ec) return Error{"cannot write the scripted dialog answers " + file + ": " + ec.message()};
  if (!answer_fits(kind, answer)) {
    return Error{"the scripted answer " + answer.dump() + " does not fit a " +
                 dialog_kind_name(kind) + " dialog"};
  }
  return answer;
}

namespace {

// State of one open file chooser, owned by its "response" connection and deleted when that closure
// is finalized.
struct FilePending {
  DialogDone done;
  bool multiple = false;
};

void apply_default_path(GtkFileChooser* chooser, DialogKind kind, const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // A bare name such as "notes.txt" has no folder to go to: save suggests it as the file name and
  // open ignores it.
  if (path.find('/') == std::string::npos) {
    if (kind == DialogKind::Save) gtk_file_chooser_set_current_name(chooser, path.c_str());
    return;
  }
  const fs::path p(path);
  if (fs::is_directory(p, ec)) {
    gtk_file_chooser_set_current_folder(chooser, p.c_str());
    return;
  }
  // For "/home/u/a.txt", with that folder present, the chooser starts in "/home/u"; save then
  // fills in "a.txt" even if no such file exists, while open selects it only if it does. If the
  // parent is not a directory, the starting folder is left to GTK.
  if (p.has_parent_path() && fs::is_directory(p.parent_path(), ec)) {
    gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
  }
  if (kind == DialogKind::Save) {
    gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
  } else if (fs::exists(p, ec)) {
    gtk_file_chooser_select_filename(chooser, p.c_str());
  }
}

void add_filters(GtkFileChooser* chooser, const nlohmann::json& filters) {
  if (!filters.is_array()) return;
  for (const auto& f : filters) {
    if (!f.is_object()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, text_or(f, "name", "").c_str());
    if (f.contains("extensions") && f["extensions"].is_array()) {
      for (const auto& e : f["extensions"]) {
        if (e.is_string()) {
          gtk_file_filter_add_pattern(filter, extension_pattern(e.get<std::string>()).c_str());
        }
      }
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

// The "kind" member is the severity asked for, not the dialog kind. Without a known one, a message
// shows as information and ask or confirm as a question.
GtkMessageType message_type(DialogKind kind, const nlohmann::json& args) {
  const std::string k = text_or(args, "kind", "");
  if (k == "warning") return GTK_MESSAGE_WARNING;
  if (k == "error") return GTK_MESSAGE_ERROR;
  if (k == "info") return GTK_MESSAGE_INFO;
  return kind == DialogKind::Message ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION;
}

struct MessagePending {
  DialogButtons buttons;
  DialogDone done;
  void answer(nlohmann::json value) {
    // The callback is moved out before it runs, so a second call does nothing. That matters
    // because destroying the dialog after a response calls this again from the "destroy" handler.
    if (auto d = std::exchange(done, nullptr)) d(std::move(value));
  }
};

}  // namespace

void show_file_dialog(DialogKind kind, const nlohmann::json& options, GtkWindow* parent,
                      DialogDone done) {
  // Save ignores "directory" and "multiple", and choosing a folder ignores the filters.
  const bool save = kind == DialogKind::Save;
  const bool directory = !save && flag(options, "directory");
  const GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                  : GTK_FILE_CHOOSER_ACTION_OPEN;
  const std::string title = text_or(options, "title", "");
  GtkFileChooserNative* native = gtk_file_chooser_native_new(
      title.empty() ? nullptr : title.c_str(), parent, action, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  const bool multiple = !save && flag(options, "multiple");
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (!directory && options.is_object() && options.contains("filters")) {
    add_filters(chooser, options["filters"]);
  }
  const std::string default_path = text_or(options, "defaultPath", "");
  if (!default_path.empty()) apply_default_path(chooser, kind, default_path);

  // The flag is kept because the handler runs after this function's locals are gone, and it
  // decides between a list and a single path.
  auto* pending = new FilePending{std::move(done), multiple};
  g_signal_connect_data(
      native, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
        auto* p = static_cast<FilePending*>(data);
        // The dialog's own reference, let go once answered; the emission holds another until
        // it returns.
        const GObjectPtr<GtkNativeDialog> answered(dialog);
        nlohmann::json answer;  // null: cancelled
        if (response == GTK_RESPONSE_ACCEPT) {
          GtkFileChooser* c = GTK_FILE_CHOOSER(dialog);
          if (p->multiple) {
            // With multiple selection even one file is answered as a list; cancelling still
            // answers null.
            answer = nlohmann::json::array();
            const GStringListPtr names(gtk_file_chooser_get_filenames(c));
            for (GSList* n = names.get(); n != nullptr; n = n->next) {
              answer.push_back(static_cast<const char*>(n->data));
            }
          } else if (const GCharPtr name{gtk_file_chooser_get_filename(c)}) {
            answer = name.get();
          }
        }
        if (auto d = std::exchange(p->done, nullptr)) d(std::move(answer));
      }),
      pending, [](gpointer data, GClosure*) { delete static_cast<FilePending*>(data); },
      GConnectFlags{});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

void show_message_dialog(DialogKind kind, const nlohmann::json& args, GtkWindow* parent,
                         DialogDone done) {
  const std::string message = text_or(args, "message", "");
  // The text goes through "%s" because GTK treats this argument as a printf format, and a "%" in
  // the message would otherwise be read as a directive.
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      message_type(kind, args), GTK_BUTTONS_NONE, "%s", message.c_str());
  const std::string title = text_or(args, "title", "");
  if (!title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());

  auto* pending = new MessagePending{dialog_buttons(kind, args), std::move(done)};
  const auto& buttons = pending->buttons.buttons;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    // Response ids are the button's index plus one. GTK's own ids, such as the one for closing the
    // window, are negative, so the handler can tell the two apart.
    gtk_dialog_add_button(GTK_DIALOG(dialog), literal_label(buttons[i].label).c_str(),
                          static_cast<gint>(i + 1));
  }
  // The last button is the affirmative one, so Enter activates it by default.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), static_cast<gint>(buttons.size()));

  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                     auto* p = static_cast<MessagePending*>(data);
                     const auto& b = p->buttons.buttons;
                     if (response >= 1 && static_cast<std::size_t>(response) <= b.size()) {
                       p->answer(b[static_cast<std::size_t>(response - 1)].answer);
                     } else {
                       p->answer(p->buttons.on_close);
                     }
                     // This emits "destroy", whose handler finds the callback already taken. The
                     // pending state belongs to that connection, so it must not be used after this
                     // call.
                     gtk_widget_destroy(GTK_WIDGET(d));
                   }),
                   pending);
  // Destroyed without a response (its parent window went away): answered as a close.
  g_signal_connect_data(
      dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
        auto* p = static_cast<MessagePending*>(data);
        p->answer(p->buttons.on_close);
      }),
      pending, [](gpointer data, GClosure*) { delete static_cast<MessagePending*>(data); },
      GConnectFlags{});
  gtk_widget_show(dialog);
}

}  // namespace lumaquill::shell

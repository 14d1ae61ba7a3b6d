// The file dialogs: the folder chooser and the save dialog.
#include <gdk/gdkx.h>

#include <memory>
#include <optional>
#include <string>

#include "shell/gtk_shell_impl.hpp"

namespace tovanel {
namespace {

// "*.[jJ][pP][gG]": GTK 3 matches patterns case-sensitively, file names
// carry their extension in either case.
std::string case_blind_pattern(std::string_view extension) {
  std::string pattern = "*.";
  for (const char c : extension) {
    const char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const char upper = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (lower == upper) {
      pattern += c;
    } else {
      pattern.append({'[', lower, upper, ']'});
    }
  }
  return pattern;
}

// Once on screen the dialog takes the keyboard itself: without a window
// manager (bare X) nobody hands it over, and a manager may leave it on the
// window that was clicked. A fresh server time, as an older one is ignored.
// The display tells of a map late: if the screensaver came meanwhile and hid
// the dialog, presenting it would show it over the covers again.
gboolean on_dialog_mapped(GtkWidget* dialog, GdkEvent*, gpointer data) {
  const auto* shell = static_cast<const GtkShell::Impl*>(data);
  if (!shell->covering.covers.empty()) {
    gtk_widget_hide(dialog);
    return FALSE;
  }
  guint32 time = GDK_CURRENT_TIME;
  GdkWindow* window = gtk_widget_get_window(dialog);
  if (window && GDK_IS_X11_WINDOW(window)) time = gdk_x11_get_server_time(window);
  gtk_window_present_with_time(GTK_WINDOW(dialog), time);
  return FALSE;
}

struct DialogWait {
  GMainLoop* loop = nullptr;
  int response = GTK_RESPONSE_NONE;
  bool destroyed = false;
};

void on_dialog_response(GtkDialog*, int response, gpointer data) {
  auto* wait = static_cast<DialogWait*>(data);
  wait->response = response;
  g_main_loop_quit(wait->loop);
}

// GtkDialog answers a close with GTK_RESPONSE_DELETE_EVENT first; the dialog
// itself stays until its run has read it, as gtk_dialog_run keeps it.
gboolean keep_closed_dialog(GtkWidget*, GdkEvent*, gpointer) {
  return TRUE;
}

void on_dialog_destroyed(GtkWidget*, gpointer data) {
  auto* wait = static_cast<DialogWait*>(data);
  wait->destroyed = true;
  g_main_loop_quit(wait->loop);
}

}  // namespace

int GtkShell::Impl::run_dialog(GtkDialog* dialog) {
  // Not gtk_dialog_run, which takes the dialog's hiding for an answer: the
  // screensaver hides an open dialog while it is up and shows it after.
  DialogWait wait;
  wait.loop = g_main_loop_new(nullptr, FALSE);
  const gulong response =
      g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), &wait);
  const gulong close =
      g_signal_connect(dialog, "delete-event", G_CALLBACK(keep_closed_dialog), nullptr);
  const gulong destroy =
      g_signal_connect(dialog, "destroy", G_CALLBACK(on_dialog_destroyed), &wait);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  open_dialogs.push_back(GTK_WIDGET(dialog));
  if (covering.covers.empty()) gtk_widget_show(GTK_WIDGET(dialog));
  g_main_loop_run(wait.loop);
  std::erase(open_dialogs, GTK_WIDGET(dialog));
  // A destroyed dialog has dropped its handlers already.
  if (!wait.destroyed) {
    for (const gulong handler : {response, close, destroy})
      g_signal_handler_disconnect(dialog, handler);
  }
  g_main_loop_unref(wait.loop);
  return wait.destroyed ? GTK_RESPONSE_NONE : wait.response;
}

std::optional<std::string> GtkShell::Impl::choose_file(GtkFileChooserAction action,
                                                       const FileDialogRequest& request) {
  const bool saving = action == GTK_FILE_CHOOSER_ACTION_SAVE;
  if (options.file_dialog) {
    return options.file_dialog(saving ? FileDialogKind::Save : FileDialogKind::Folder, request);
  }
  Window* owner = request.owner ? find(*request.owner) : nullptr;
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      request.title.c_str(), owner ? owner->window : nullptr, action, "_Cancel",
      GTK_RESPONSE_CANCEL, saving ? "_Save" : "_Select", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_icon(GTK_WINDOW(dialog), window_icon.get());
  g_signal_connect(dialog, "map-event", G_CALLBACK(on_dialog_mapped), this);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // Left to itself the chooser opens on its recent files, where a folder
  // chooser cannot select anything, or in the program's working folder.
  if (!request.folder.empty()) {
    gtk_file_chooser_set_current_folder(chooser, request.folder.c_str());
  }
  if (saving) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!request.default_name.empty()) {
      gtk_file_chooser_set_current_name(chooser, request.default_name.c_str());
    }
  }
  if (request.filter) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, request.filter->name.c_str());
    for (const auto& extension : request.filter->extensions) {
      gtk_file_filter_add_pattern(filter, case_blind_pattern(extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);  // the chooser takes the reference
    gtk_file_chooser_set_filter(chooser, filter);
  }
  // Held through the run: something may destroy it meanwhile.
  g_object_ref(dialog);
  std::optional<std::string> chosen;
  if (run_dialog(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    // No file name for a location that is not a local path.
    GCharPtr file(gtk_file_chooser_get_filename(chooser));
    if (file) chosen = file.get();
  }
  gtk_widget_destroy(dialog);
  g_object_unref(dialog);
  return chosen;
}

FileDialogRequest GtkShell::Impl::with_start_folder(const FileDialogRequest& request) const {
  FileDialogRequest started = request;
  if (started.folder.empty() && options.dialog_folder) {
    started.folder = options.dialog_folder().string();
  }
  return started;
}

std::optional<std::string> GtkShell::pick_folder(const FileDialogRequest& request) {
  const FileDialogRequest started = impl_->with_start_folder(request);
  return impl_->main.run(
      [&] { return impl_->choose_file(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, started); });
}

std::optional<std::string> GtkShell::pick_save_file(const FileDialogRequest& request) {
  const FileDialogRequest started = impl_->with_start_folder(request);
  return impl_->main.run([&] { return impl_->choose_file(GTK_FILE_CHOOSER_ACTION_SAVE, started); });
}

}  // namespace tovanel

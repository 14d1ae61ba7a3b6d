/*
 * Runs the program's GTK windows, each with a WebKit view showing the embedded pages, and joins
 * those pages to native code. A page's command arrives as a script message, is checked for origin,
 * form and permission, then goes to the shell's own operations or the command handler; its reply
 * returns through the main loop. The window map belongs to the main thread, so calls from other
 * threads are queued there and either wait for a result or return at once. A shared alive flag
 * tells queued work that the shell is gone.
 */
#include "shell/gtk_shell.hpp"

#include <gio/gunixinputstream.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <spawn.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <type_traits>

#include "app/single_instance.hpp"
#include "bridge/bridge_message.hpp"
#include "bridge/embedded_files.hpp"
#include "bridge/external_url.hpp"
#include "bridge/window_permissions.hpp"
#include "common/embedded_assets.hpp"
#include "common/local_path_text.hpp"
#include "common/worker_pool.hpp"
#include "shell/bridge_script.hpp"

extern char** environ;

namespace tovanel {
namespace {

// Used as a prefix test in dispatch and on_decide_policy, so the closing slash matters: without it
// a host that merely begins with "localhost" would pass as the program's own. create appends a
// window's relative url to it.
constexpr std::string_view kAppOrigin = "app://localhost/";
// Must equal the detail after "::" in the signal name that create connects; otherwise page
// messages reach no handler.
constexpr const char* kMessageHandler = "tovanel";
// The event a page listens to when it wants to hold back its window's closing.
constexpr std::string_view kCloseRequested = "tovanel://close-requested";
// Also sent as a header; index.html carries the same policy.
constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; img-src 'self' asset: data:; style-src 'self'; object-src 'none'; "
    "base-uri 'none'; form-action 'none'";

void run_task(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
}

// Removing the source after one run makes GLib call delete_task, which frees the closure.
gboolean run_task_once(gpointer data) {
  run_task(data);
  return G_SOURCE_REMOVE;
}

// Serves as the source's destroy notify, so the closure and everything it captured are freed when
// the source goes, whether or not the task ran.
void delete_task(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

// Queues `task` on the default main context; tasks from one thread keep their
// order. Unlike g_main_context_invoke this never runs the task on the calling
// thread, even while no thread owns the context.
void post_to_main(std::function<void()> task) {
  GSource* source = g_idle_source_new();
  // An idle source starts at a lower priority, where redraws and input could hold replies back. At
  // equal priority GLib runs sources in the order they were attached, which gives the ordering
  // promised above.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  // The task outlives this call, so it moves to the heap; the source owns it from here.
  g_source_set_callback(source, &run_task_once, new std::function<void()>(std::move(task)),
                        &delete_task);
  g_source_attach(source, nullptr);
  // The context took its own reference when the source was attached, so this drops only the
  // creator's.
  g_source_unref(source);
}

template <class T>
struct IsExpected : std::false_type {};
template <class T, class E>
struct IsExpected<std::expected<T, E>> : std::true_type {};

// Makes the answer for a caller that comes after the loop has ended. A std::expected result
// carries an error text; other types give their empty value, so has_window answers false,
// window_labels an empty list and pick_folder no folder.
template <class R>
R stopped_result() {
  if constexpr (IsExpected<R>::value) {
    return std::unexpected(std::string("the shell has stopped"));
  } else {
    return R{};
  }
}

template <class T>
struct GObjectUnref {
  void operator()(T* object) const {
    if (object) g_object_unref(object);
  }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref<T>>;

struct GFreeString {
  void operator()(char* text) const { g_free(text); }
};

struct GBytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};

// The compiled-in 16 x 16 RGBA icon; the pixels stay where they are.
GdkPixbuf* window_icon_pixbuf() {
  constexpr int kSide = 16;
  const auto pixels = embedded_window_icon_pixels();
  // The bytes are borrowed, not copied, so the pixel data must outlive the pixbuf. A row is 16 * 4
  // = 64 bytes, and the whole icon needs 64 * 16 = 1024.
  GBytes* bytes = g_bytes_new_static(pixels.data(), pixels.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, kSide, kSide, kSide * 4);
  // The pixbuf holds its own reference to the bytes. The pixbuf's single reference passes to the
  // caller.
  g_bytes_unref(bytes);
  return pixbuf;
}

// The folder chooser stands over the main window, as it always has.
FileDialogRequest folder_request(std::string_view title) {
  FileDialogRequest request;
  request.title = std::string(title);
  // choose_file looks this label up; when no such window exists the dialog simply opens without a
  // parent.
  request.owner = "main";
  return request;
}

// "*.[jJ][pP][gG]": GTK 3 matches patterns case-sensitively, file names
// carry their extension in either case.
std::string case_blind_pattern(std::string_view extension) {
  // Letters become a two-character set and the rest is copied, so "mp4" gives "*.[mM][pP]4". The
  // case change covers ASCII alone and does not depend on the locale; the bytes of a multi-byte
  // UTF-8 character pass through unchanged.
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

}  // namespace

// The shell's record of one toplevel. Signal handlers hold its raw address, so it lives behind a
// unique_ptr in the window map and must not be copied or moved elsewhere. It does not own the
// widgets: destroying the toplevel leads to on_destroy, which erases the record.
struct Window {
  std::string label;
  // A resize takes effect only when the window manager answers; centring right
  // after it must use the size asked for, not the old one.
  int requested_width = 0;
  // Set together with the width by set_window_size and used up by center_window; zero means no
  // resize is waiting.
  int requested_height = 0;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  // Which events the current document listens to. emit skips a window with no listener for the
  // event, and on_delete_event asks here whether the page wants to decide about closing.
  EventListeners listeners;
};

// The state behind GtkShell. Its address is handed to signal handlers, URI scheme handlers and
// queued tasks, so it stays in one place for the shell's whole life.
struct GtkShell::Impl {
  Impl(GtkShell& owner, const ApplicationContext& context, Opener& opener,
       const LocalFileScope& scope, ShellOptions options)
      : owner(owner), context(context), opener(opener), scope(scope), options(std::move(options)) {}

  GtkShell& owner;
  const ApplicationContext& context;
  Opener& opener;
  const LocalFileScope& scope;
  ShellOptions options;
  // Taken at construction, so the shell must be built on the thread that will later run the loop;
  // on_main compares against it.
  std::thread::id main_thread = std::this_thread::get_id();
  // Set only while run is active. Outside it, commands that need the handler are refused as not
  // found.
  CommandHandler* commands = nullptr;
  WebKitWebContext* web_context = nullptr;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows;  // main thread only
  // True from just before gtk_main until quit or the destructor clears it. It keeps gtk_main_quit
  // from being called with no loop running, or twice for the same loop.
  std::atomic<bool> loop_running = false;
  // Every window the shell makes shows the program's icon.
  GObjectPtr<GdkPixbuf> window_icon{window_icon_pixbuf()};
  // Remembers a quit that came before the loop began, so that run returns the exit code instead of
  // starting to wait.
  std::atomic<bool> stopped = false;
  int exit_code = 0;
  // Held by shared pointer because queued tasks and replies can outlast this object; they may test
  // the flag after it is gone, but must not touch the shell once it reads false.
  std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);

  // Guards `accepting`: once the loop has ended no task may wait for it.
  std::mutex post_mutex;
  bool accepting = true;

  // Opens the local-file scheme's files. Last, so it is gone first: a job that
  // is still running is waited for, one not yet started is dropped.
  WorkerPool file_openers{4};

  // Runs `task` on the main thread and returns its result; inline when already
  // there. After the loop has ended a caller gets the stopped answer instead of
  // waiting for ever.
  template <class F>
  auto on_main(F task) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    // Waiting here for a task queued on this same thread would never end, so it runs directly.
    if (std::this_thread::get_id() == main_thread) return task();
    std::promise<R> promise;
    auto future = promise.get_future();
    {
      // The check and the post happen under one lock: a task is either queued before
      // stop_accepting drains the queue, or refused. The lock is released before the wait, as the
      // main thread needs it to stop accepting.
      std::lock_guard lock(post_mutex);
      if (!accepting) return stopped_result<R>();
      // Capturing by reference works because this frame stays blocked in get() until the value is
      // set. The task must return a value: a void result could not be passed to set_value.
      post_to_main([&] { promise.set_value(task()); });
    }
    return future.get();
  }

  // Stops taking waiting tasks and runs the ones already queued.
  void stop_accepting() {
    {
      // The flag changes before the drain. In the other order a task could slip in after the last
      // iteration and leave its caller waiting.
      std::lock_guard lock(post_mutex);
      accepting = false;
    }
    // FALSE means never block: the loop ends as soon as no source is ready.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  // Main thread only, since the map has no lock. Returns null for an unknown label, and the
  // pointer holds only until that window is destroyed.
  Window* find(std::string_view label) {
    const auto found = windows.find(label);
    return found == windows.end() ? nullptr : found->second.get();
  }

  template <class F>
  std::expected<void, std::string> with_window(std::string_view label, F action) {
    // The lookup runs on the main thread directly before the action, so the window cannot vanish
    // in between. An error from the action is passed on unchanged.
    return on_main([&, label = std::string(label)]() -> std::expected<void, std::string> {
      Window* window = find(label);
      if (!window) return std::unexpected("window not found: " + label);
      return action(*window);
    });
  }

  void set_up_context();
  std::expected<void, std::string> create(const WindowConfig& config);
  void dispatch(Window& window, std::string_view message, JSCContext* message_context,
                WebKitScriptMessageReply* reply);
  bool shell_operation(Window& window, const CommandCall& call, const ResponderPtr& responder);
  void emit(std::string_view event, const std::string& payload, Window* only);
  void quit(int code);
  std::optional<GdkMonitor*> monitor_of(Window& window);
  std::optional<std::string> choose_file(GtkFileChooserAction action,
                                         const FileDialogRequest& request);
};

namespace {

// Carries one command's reply back to the page. Replies may come from any
// thread; the page is answered on the main loop, with a value made in the
// context the message came in: WebKit releases that context when it is done
// with it, so the reply holds a reference until it has been sent.
class ScriptReplyResponder final : public Responder {
 public:
  // Takes a reference on both the reply and its context. The task posted by the first send gives
  // both back.
  ScriptReplyResponder(WebKitScriptMessageReply* reply, JSCContext* context,
                       std::shared_ptr<std::atomic<bool>> alive)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))),
        alive_(std::move(alive)) {}

  ~ScriptReplyResponder() override {
    // A dropped call still settles the page's promise.
    send(bridge_reply_rejected("command ended without a reply"));
  }

  void resolve(std::string json) override { send(bridge_reply_resolved(json)); }
  void reject(std::string text) override { send(bridge_reply_rejected(text)); }

 private:
  void send(std::string envelope) {
    // Threads may race to answer; exchange lets exactly one through. This also protects the
    // references, since each posted task releases them once, and it turns the destructor's
    // rejection into nothing after a normal reply.
    if (answered_.exchange(true)) return;
    // Copied into locals because the task can run after this object is gone; the destructor itself
    // calls send.
    WebKitScriptMessageReply* reply = reply_;
    JSCContext* context = context_;
    auto alive = alive_;
    post_to_main([reply, context, alive, envelope = std::move(envelope)] {
      if (alive->load()) {
        GObjectPtr<JSCValue> value(jsc_value_new_string(context, envelope.c_str()));
        webkit_script_message_reply_return_value(reply, value.get());
      }
      // Released on the main loop whether or not the page was answered.
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::shared_ptr<std::atomic<bool>> alive_;
  std::atomic<bool> answered_ = false;
};

// Sends an answer that is complete in memory, with its exact length. The content policy and the
// nosniff header go on error texts as well as on pages, and nosniff holds the browser to the
// declared type.
void respond(WebKitURISchemeRequest* request, int status, std::string body, std::string_view type) {
  // g_bytes_new copies the body, so the stream does not depend on this function's string, which
  // ends with the call.
  auto* bytes = g_bytes_new(body.data(), body.size());
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body.size())));
  webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
  const std::string content_type(type);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The header list replaces the response's own, the type included.
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", kContentSecurityPolicy);
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* impl = static_cast<GtkShell::Impl*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto served = serve_embedded(impl->context.ui_files, path ? path : "/");
  if (!served) {
    // An unknown file is the page's mistake and gives 404; any other failure to serve an embedded
    // file gives 500.
    const bool missing = served.error() == ServeError::NotFound;
    respond(request, missing ? 404 : 500, missing ? "not found" : "corrupt file", "text/plain");
    return;
  }
  respond(request, 200, std::move(served->body), served->mime_type);
}

// One local-file request while its file is opened elsewhere. The reference is
// dropped where the last holder lets go: on the main loop, or in the shell's
// destructor for a request it never got to.
struct PendingAsset {
  // Keeps the request valid after the scheme handler has returned, until it is answered or
  // abandoned.
  explicit PendingAsset(WebKitURISchemeRequest* request)
      : request(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
  ~PendingAsset() { g_object_unref(request); }
  // A copy would drop the same reference twice; holders share one object through a shared_ptr
  // instead.
  PendingAsset(const PendingAsset&) = delete;
  PendingAsset& operator=(const PendingAsset&) = delete;
  WebKitURISchemeRequest* request;
};

// Runs on the main loop with the worker's result. A refusal becomes a 403 with its reason.
// Otherwise the descriptor is released to the stream, whose TRUE argument makes it close the
// descriptor, so the file must not close it as well.
void finish_asset_request(WebKitURISchemeRequest* request,
                          std::expected<OpenedLocalFile, std::string> opened) {
  if (!opened) {
    respond(request, 403, "refused: " + opened.error(), "text/plain");
    return;
  }
  // The very descriptor that was checked; GIO reads a regular file on a thread of its own.
  GObjectPtr<GInputStream> stream(g_unix_input_stream_new(opened->fd.release(), TRUE));
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(opened->size)));
  // The type comes from the name of the opened file, not from the address the page asked for.
  const std::string type(mime_type_for(opened->path.filename().string()));
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* impl = static_cast<GtkShell::Impl*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // Opening may wait on the disk and the scope may read the database: the main
  // loop only hands the request on and answers it.
  impl->file_openers.submit([pending = std::make_shared<PendingAsset>(request),
                             uri = std::string(uri ? uri : ""), &scope = impl->scope,
                             alive = impl->alive]() mutable {
    // Runs on a worker. An address that cannot be turned into a path ends as the same kind of
    // refusal as a file outside the scope, so both reach finish_asset_request as an error.
    auto path = local_file_path_from_url(uri);
    // A std::function must be copyable, so the result sits behind a shared pointer and is moved
    // out of it on the main loop.
    auto opened = std::make_shared<std::expected<OpenedLocalFile, std::string>>(
        path ? open_local_file(*path, scope)
             : std::expected<OpenedLocalFile, std::string>(std::unexpected(path.error())));
    post_to_main([pending = std::move(pending), opened, alive] {
      // With the shell gone nothing is answered, but destroying the closure still drops the
      // request's reference.
      if (alive->load()) finish_asset_request(pending->request, std::move(*opened));
    });
  });
}

// Receives one message from the page's script. The user data is the window's record, and the shell
// is found through the data stored on its view. TRUE tells WebKit that the reply has been taken
// care of, now or later.
gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto* window = static_cast<Window*>(data);
  auto* impl =
      static_cast<GtkShell::Impl*>(g_object_get_data(G_OBJECT(window->view), "tovanel-shell"));
  if (!jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, "malformed command message");
    return TRUE;
  }
  // With its length: a NUL inside must not cut the message short.
  std::unique_ptr<GBytes, GBytesUnref> bytes(jsc_value_to_string_as_bytes(value));
  gsize size = 0;
  const auto* text = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  impl->dispatch(*window, std::string_view(text ? text : "", size), jsc_value_get_context(value),
                 reply);
  return TRUE;
}

// Decides where a page may go. Navigation inside a view stays on the program's origin, and a
// request for a new window never makes one. A missing address becomes an empty string, which fails
// the origin test.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto* impl = static_cast<GtkShell::Impl*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // Response decisions are left to WebKit's default handling.
    return FALSE;
  }
  auto* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string uri = raw ? raw : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    // The pages never leave the program's own files.
    if (uri.starts_with(kAppOrigin)) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }
  // A link meant for a new window goes to the desktop's browser, when it is one
  // of the addresses the program opens at all.
  webkit_policy_decision_ignore(decision);
  if (is_allowed_external_url(uri)) {
    Opener& opener = impl->opener;
    // Opening may take a while, so it leaves the main loop. The thread is detached and its result
    // dropped; it holds the opener by reference, so the opener must outlive it.
    std::thread([&opener, uri] { (void)opener.open(uri); }).detach();
  }
  return TRUE;
}

// A new document has none of the old one's listeners.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // Cleared at commit, not at the end of loading: the new page's scripts register listeners while
  // it loads, and a later clear would remove those.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<Window*>(data)->listeners.clear();
}

// WebKit asks to close a view only for automation or a script-opened page.
void on_view_close(WebKitWebView*, gpointer data) {
  // This goes straight to on_destroy, without the questions on_delete_event asks.
  gtk_widget_destroy(GTK_WIDGET(static_cast<Window*>(data)->window));
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                         gpointer) {
  // TRUE suppresses WebKit's context menu.
  return TRUE;
}

// Answers the title bar's close button. TRUE keeps the window and FALSE lets GTK destroy it. The
// program's own close hook is asked first, and if it takes the request the page hears nothing.
gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* window = static_cast<Window*>(data);
  auto* impl =
      static_cast<GtkShell::Impl*>(g_object_get_data(G_OBJECT(window->view), "tovanel-shell"));
  if (impl->options.on_close_request && impl->options.on_close_request(window->label)) return TRUE;
  if (!window->listeners.listens(kCloseRequested)) return FALSE;
  // The page decides: it ends the window with "plugin:window|destroy".
  impl->emit(kCloseRequested, "null", window);
  return TRUE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* window = static_cast<Window*>(data);
  auto* impl =
      static_cast<GtkShell::Impl*>(g_object_get_data(G_OBJECT(window->view), "tovanel-shell"));
  const auto found = impl->windows.find(window->label);
  // The destructor empties the map before it destroys the windows, so this lookup then fails and
  // nothing is erased. The pointer comparison keeps a different window under the same label from
  // being removed.
  if (found == impl->windows.end() || found->second.get() != window) return;
  // Frees the record, so `window` must not be used after this line.
  impl->windows.erase(found);
  // The last window gone ends the program, as a plain webview shell does.
  if (impl->windows.empty() && impl->loop_running) impl->quit(0);
}

WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
  auto* impl = static_cast<GtkShell::Impl*>(data);
  // The automation session drives the main window's existing view; one is created only when there
  // is none yet.
  if (Window* main = impl->find("main")) return main->view;
  if (!impl->create(impl->context.main_window)) return nullptr;
  return impl->find("main")->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* impl = static_cast<GtkShell::Impl*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, impl->context.product_name.c_str());
  webkit_application_info_set_version(info, static_cast<guint64>(impl->context.version.major),
                                      impl->context.version.minor, impl->context.version.patch);
  // The session gets the program's name and version here, before the local reference to the info
  // is dropped.
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), impl);
}

}  // namespace

// Prepares the one web context the views share. It must run before create, because the scheme
// handlers have to be registered before a page loads from them.
void GtkShell::Impl::set_up_context() {
  // Site data and cache get separate folders inside the profile, so pages keep their storage from
  // one start to the next.
  const auto data = options.profile_folder / "data";
  const auto cache = options.profile_folder / "cache";
  GObjectPtr<WebKitWebsiteDataManager> manager(WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data.c_str(),
                   "base-cache-directory", cache.c_str(), nullptr)));
  web_context = webkit_web_context_new_with_website_data_manager(manager.get());
  webkit_web_context_register_uri_scheme(web_context, "app", &on_app_request, this, nullptr);
  webkit_web_context_register_uri_scheme(web_context, std::string(kLocalFileScheme).c_str(),
                                         &on_asset_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  // Marks the scheme as secure, so that WebKit treats these pages as a secure origin although they
  // do not come over HTTPS.
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
  // WebKit leaves automation off unless it is asked for. create sets the matching property on each
  // view.
  if (options.automation) {
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), this);
  }
}

// Builds a window, wires its signals, starts its page and enters it in the map. The label is the
// map's key, so an empty or repeated one is refused before any widget is made. Main thread only.
std::expected<void, std::string> GtkShell::Impl::create(const WindowConfig& config) {
  if (config.label.empty()) return std::unexpected("a window needs a label");
  if (find(config.label)) return std::unexpected("a window labelled " + config.label + " exists");
  // Allocated first because the handlers below take its address. Moving the unique_ptr into the
  // map at the end leaves that address unchanged.
  auto window = std::make_unique<Window>();
  window->label = config.label;

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandler,
                                                                         nullptr);
  g_signal_connect(content, "script-message-with-reply-received::tovanel",
                   G_CALLBACK(on_script_message), window.get());
  const std::string script(kBridgeScript);
  // Injected at document start, so the bridge exists before the page's own scripts need it, and
  // only into the top frame, so embedded frames do not get it.
  WebKitUserScript* bridge =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, bridge);
  webkit_user_script_unref(bridge);

  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE,
      "enable-write-console-messages-to-stdout", options.automation ? TRUE : FALSE,
      "enable-back-forward-navigation-gestures", FALSE, nullptr);
  // The context, content manager and automation flag can be set only at construction, hence
  // g_object_new with properties instead of later setters.
  window->view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager", content, "settings",
      settings, "is-controlled-by-automation", options.automation ? TRUE : FALSE, nullptr));
  // The view holds its own references to the content manager and settings.
  g_object_unref(content);
  g_object_unref(settings);
  // Handlers whose user data is a Window find the shell through this key.
  g_object_set_data(G_OBJECT(window->view), "tovanel-shell", this);
  g_signal_connect(window->view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(window->view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  g_signal_connect(window->view, "load-changed", G_CALLBACK(on_load_changed), window.get());
  g_signal_connect(window->view, "close", G_CALLBACK(on_view_close), window.get());

  window->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_icon(window->window, window_icon.get());
  gtk_window_set_title(window->window, config.title.c_str());
  gtk_window_set_default_size(window->window, static_cast<int>(config.width),
                              static_cast<int>(config.height));
  // One limit may be given alone and the missing one counts as 0: a minimum width of 400 with no
  // height gives 400 by 0.
  if (config.min_width || config.min_height) {
    GdkGeometry geometry{};
    geometry.min_width = static_cast<int>(config.min_width.value_or(0));
    geometry.min_height = static_cast<int>(config.min_height.value_or(0));
    gtk_window_set_geometry_hints(window->window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(window->window, config.resizable);
  gtk_window_set_decorated(window->window, config.decorations);
  gtk_window_set_keep_above(window->window, config.always_on_top);
  gtk_window_set_skip_taskbar_hint(window->window, config.skip_taskbar);
  if (config.fullscreen) gtk_window_fullscreen(window->window);
  gtk_container_add(GTK_CONTAINER(window->window), GTK_WIDGET(window->view));
  g_signal_connect(window->window, "delete-event", G_CALLBACK(on_delete_event), window.get());
  g_signal_connect(window->window, "destroy", G_CALLBACK(on_destroy), window.get());

  const std::string uri = std::string(kAppOrigin) + config.url;
  webkit_web_view_load_uri(window->view, uri.c_str());
  // The view is shown even in a hidden window, so showing the toplevel later is enough to bring up
  // both.
  gtk_widget_show(GTK_WIDGET(window->view));
  if (config.visible) gtk_widget_show(GTK_WIDGET(window->window));
  // Ownership passes to the map here; the local pointer is empty afterwards.
  windows.emplace(config.label, std::move(window));
  return {};
}

// Takes a page's message through origin check, decoding, permission check and routing, in that
// order, so nothing is parsed for a foreign page and nothing runs without permission. Each refusal
// goes back through the responder as a rejected promise.
void GtkShell::Impl::dispatch(Window& window, std::string_view message, JSCContext* message_context,
                              WebKitScriptMessageReply* reply) {
  // Made before the first check, so that even a path which forgets to answer settles the promise
  // when the responder is destroyed.
  auto responder = std::make_shared<ScriptReplyResponder>(reply, message_context, alive);
  // Only the program's own pages reach native code.
  const char* page = webkit_web_view_get_uri(window.view);
  if (!page || !std::string_view(page).starts_with(kAppOrigin)) {
    responder->reject("command messages are accepted only from the program's own pages");
    return;
  }
  // The window's label is supplied from the shell's own record.
  auto call = decode_bridge_message(message, window.label);
  if (!call) {
    responder->reject(call.error());
    return;
  }
  if (auto allowed = check_window_permission(call->window_label, call->name); !allowed) {
    responder->reject(allowed.error());
    return;
  }
  // The updater's operations take long: the handler serves them off the loop.
  if (call->name.starts_with("plugin:updater|") && commands) {
    commands->handle(std::move(*call), responder);
    return;
  }
  // Names with this prefix never reach the command handler from here on. Without a handler an
  // updater command also lands here, and is refused as not found.
  if (call->name.starts_with("plugin:")) {
    if (!shell_operation(window, *call, responder)) {
      responder->reject("Command " + call->name + " not found");
    }
    return;
  }
  if (!commands) {
    responder->reject("Command " + call->name + " not found");
    return;
  }
  commands->handle(std::move(*call), responder);
}

// The shell's own operations the pages use. False for one it does not have.
bool GtkShell::Impl::shell_operation(Window& window, const CommandCall& call,
                                     const ResponderPtr& responder) {
  // A missing key and a value that is not a string both give no value, so a badly typed argument
  // leads to a rejection rather than a JSON exception.
  const auto text_arg = [&](const char* key) -> std::optional<std::string> {
    const auto found = call.args.find(key);
    if (found == call.args.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
  };
  const auto& name = call.name;
  if (name == "plugin:event|listen") {
    const auto event = text_arg("event");
    if (!event || !is_valid_event_name(*event)) {
      responder->reject("invalid args `event` for command `listen`");
      return true;
    }
    // The listener's number is the reply, written as a JSON number; the page hands it back as
    // eventId to unlisten.
    responder->resolve(std::to_string(window.listeners.listen(*event)));
    return true;
  }
  if (name == "plugin:event|unlisten") {
    const auto event = text_arg("event");
    const auto id = call.args.find("eventId");
    // Negative, fractional and text ids are turned away here, before the conversion to an unsigned
    // number.
    if (!event || id == call.args.end() || !id->is_number_unsigned()) {
      responder->reject("invalid args for command `unlisten`");
      return true;
    }
    window.listeners.unlisten(*event, id->get<std::uint64_t>());
    responder->resolve("null");
    return true;
  }
  if (name == "plugin:event|emit" || name == "plugin:event|emit_to") {
    const auto event = text_arg("event");
    if (!event || !is_valid_event_name(*event)) {
      responder->reject("invalid args `event` for command `emit`");
      return true;
    }
    const auto payload = call.args.find("payload");
    // An event sent without a payload arrives with null.
    const std::string json = payload == call.args.end() ? "null" : payload->dump();
    Window* target = nullptr;
    if (name == "plugin:event|emit_to") {
      const auto label = text_arg("target");
      target = label ? find(*label) : nullptr;
      // An unknown target must stop here: emit takes a null window to mean all windows, so going
      // on would broadcast a message meant for one.
      if (!target) {
        responder->resolve("null");
        return true;
      }
    }
    emit(*event, json, target);
    responder->resolve("null");
    return true;
  }
  if (name == "plugin:app|version") {
    // Replies are JSON text, so a plain string needs quotes and escaping: 1.2.3 is sent as "1.2.3"
    // with its quotes.
    responder->resolve(nlohmann::json(context.version_text).dump());
    return true;
  }
  if (name == "plugin:app|name") {
    responder->resolve(nlohmann::json(context.product_name).dump());
    return true;
  }
  if (name == "plugin:app|identifier") {
    responder->resolve(nlohmann::json(context.identifier).dump());
    return true;
  }
  if (name == "plugin:window|close") {
    // As the title bar does: a page that holds its closing decides for itself.
    responder->resolve("null");
    if (window.listeners.listens(kCloseRequested)) {
      emit(kCloseRequested, "null", &window);
      return true;
    }
    GtkWidget* widget = GTK_WIDGET(window.window);
    // Deferred because this runs inside a signal from the view that would be destroyed. The reply
    // was queued first at the same priority, so it goes out before the window does. The window may
    // also have gone meanwhile, hence the lookup.
    post_to_main([this, widget, label = window.label] {
      if (find(label)) gtk_widget_destroy(widget);
    });
    return true;
  }
  // Unlike close, this asks no listener, so a page that held its closing back can end its window
  // with it.
  if (name == "plugin:window|destroy") {
    responder->resolve("null");
    GtkWidget* widget = GTK_WIDGET(window.window);
    post_to_main([this, widget, label = window.label] {
      if (find(label)) gtk_widget_destroy(widget);
    });
    return true;
  }
  if (name == "plugin:dialog|open") {
    const auto directory = call.args.find("directory");
    if (directory == call.args.end() || !directory->is_boolean() || !directory->get<bool>()) {
      return false;  // only the folder chooser is part of this program
    }
    const std::string title = text_arg("title").value_or("");
    // Posted so that the message handler returns before the dialog starts its nested loop. The
    // responder travels with the task and answers once the dialog closes; a cancelled dialog gives
    // null.
    post_to_main([this, responder, title] {
      const auto chosen = choose_file(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, folder_request(title));
      // The page gets the folder's path text: JSON cannot carry its bytes when
      // they are not UTF-8.
      responder->resolve(chosen ? nlohmann::json(local_path_text(*chosen)).dump() : "null");
    });
    return true;
  }
  if (name == "plugin:opener|open_url") {
    const auto url = text_arg("url");
    if (!url || !is_allowed_external_url(*url)) {
      responder->reject("Not allowed to open url " + url.value_or(""));
      return true;
    }
    Opener& target = opener;
    // The opener may block, so it runs on its own thread, and the responder accepts answers from
    // there. The address is copied, but the opener is held by reference and must outlive the
    // thread.
    std::thread([&target, responder, url = *url] {
      auto opened = target.open(url);
      if (opened) {
        responder->resolve("null");
      } else {
        responder->reject(opened.error());
      }
    }).detach();
    return true;
  }
  if (name == "plugin:process|restart") {
    responder->resolve("null");
    // Queued behind the reply, so the page's promise is answered before the restart begins.
    post_to_main([this] { owner.restart(); });
    return true;
  }
  return false;
}

// Sends an event to `only`, or to every window when it is null, skipping windows that do not
// listen. The script is built once for all of them; if that fails the event is logged and nobody
// receives it. Main thread only.
void GtkShell::Impl::emit(std::string_view event, const std::string& payload, Window* only) {
  auto script = event_dispatch_script(event, payload);
  if (!script) {
    // A string_view need not end in a NUL, so its length is passed along.
    std::fprintf(stderr, "event %.*s not sent: %s\n", static_cast<int>(event.size()), event.data(),
                 script.error().c_str());
    return;
  }
  for (auto& [label, window] : windows) {
    if (only && window.get() != only) continue;
    if (!window->listeners.listens(event)) continue;
    // No completion callback is given, so an exception in the page's script is not reported here.
    webkit_web_view_evaluate_javascript(window->view, script->c_str(),
                                        static_cast<gssize>(script->size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
}

// Records the code and ends the loop if one is running. Before run it only leaves the code and the
// stopped flag for run to find. A second call may replace the code but does not quit the loop
// again.
void GtkShell::Impl::quit(int code) {
  exit_code = code;
  stopped = true;
  if (loop_running.exchange(false)) gtk_main_quit();
}

// A window that was never realized has no GdkWindow, so the primary monitor stands in, then the
// first one listed. The result is empty only when the display offers none of these.
std::optional<GdkMonitor*> GtkShell::Impl::monitor_of(Window& window) {
  GtkWidget* widget = GTK_WIDGET(window.window);
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  GdkMonitor* monitor = gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window)
                                   : gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  if (!monitor) return std::nullopt;
  return monitor;
}

std::optional<std::string> GtkShell::Impl::choose_file(GtkFileChooserAction action,
                                                       const FileDialogRequest& request) {
  const bool saving = action == GTK_FILE_CHOOSER_ACTION_SAVE;
  // A hook in the options replaces the GTK dialog entirely, and its answer is returned as it is.
  if (options.file_dialog) {
    return options.file_dialog(saving ? FileDialogKind::Save : FileDialogKind::Folder, request);
  }
  Window* owner = request.owner ? find(*request.owner) : nullptr;
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      request.title.c_str(), owner ? owner->window : nullptr, action, "_Cancel",
      GTK_RESPONSE_CANCEL, saving ? "_Save" : "_Select", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_icon(GTK_WINDOW(dialog), window_icon.get());
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // A save dialog asks before it replaces an existing file. The starting folder and suggested name
  // are applied only in this mode.
  if (saving) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!request.folder.empty()) {
      gtk_file_chooser_set_current_folder(chooser, request.folder.c_str());
    }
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
  std::optional<std::string> chosen;
  // Runs a nested main loop, so other windows and queued tasks keep working while this call waits.
  // Any response but accept, closing the dialog included, gives no file.
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    // No file name for a location that is not a local path.
    std::unique_ptr<char, GFreeString> file(gtk_file_chooser_get_filename(chooser));
    if (file) chosen = file.get();
  }
  // Comes after the file name has been read, since the chooser is this same widget.
  gtk_widget_destroy(dialog);
  return chosen;
}

std::expected<void, std::string> GtkShell::init_toolkit() {
  // gtk_init would end the process with code 1 itself.
  if (gtk_init_check(nullptr, nullptr)) return {};
  // The error names the display that was tried, or says that the variable is unset or empty.
  const char* display = g_getenv("DISPLAY");
  return std::unexpected(std::string("cannot open display ") +
                         (display && *display ? display : "(DISPLAY is not set)"));
}

GtkShell::GtkShell(const ApplicationContext& context, Opener& opener, const LocalFileScope& scope,
                   ShellOptions options)
    : impl_(std::make_unique<Impl>(*this, context, opener, scope, std::move(options))) {
  // Does nothing when init_toolkit has already succeeded. Called without that, it ends the process
  // if there is no display.
  gtk_init(nullptr, nullptr);
  impl_->set_up_context();
}

GtkShell::~GtkShell() {
  // Comes first: everything run by the drain below tests this flag before it touches the shell.
  impl_->alive->store(false);
  // Keeps on_destroy from treating the last window's end as a reason to quit.
  impl_->loop_running = false;
  // The map is emptied before the windows are destroyed, so on_destroy finds no entry and cannot
  // erase from the map being walked. The records live until the loop ends, as the handlers still
  // read them.
  for (auto& [label, window] : std::exchange(impl_->windows, {})) {
    gtk_widget_destroy(GTK_WIDGET(window->window));
  }
  // Replies still queued run while the loop drains; they see the shell gone.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  // Released after the windows, whose views were made with this context.
  g_clear_object(&impl_->web_context);
}

namespace {

// Takes SIGTERM and SIGINT to `on_signal` on the main loop for its lifetime;
// afterwards they have their default effect again.
class EndSignalWatch {
 public:
  explicit EndSignalWatch(std::function<void()>& on_signal) {
    // Without a callback no source is added, and the signals keep their default effect from the
    // start. The callback is held by address and must outlive the watch.
    if (!on_signal) return;
    for (const int signal : {SIGTERM, SIGINT})
      sources_.push_back(g_unix_signal_add(signal, &fire, &on_signal));
  }
  EndSignalWatch(const EndSignalWatch&) = delete;
  EndSignalWatch& operator=(const EndSignalWatch&) = delete;
  ~EndSignalWatch() {
    for (const guint source : sources_) g_source_remove(source);
  }

 private:
  // GLib calls this from the main loop, not from the signal handler itself, so the callback may
  // allocate or use GTK. The source stays, so a second signal is delivered too.
  static gboolean fire(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_CONTINUE;
  }
  std::vector<guint> sources_;
};

}  // namespace

// Makes the main window if needed, then runs the loop until quit and returns the exit code. It
// must be called on the thread that built the shell. `commands` is used only during the call,
// while `on_ready` is queued and first runs once the loop turns.
int GtkShell::run(CommandHandler& commands, std::function<void()> on_ready) {
  impl_->commands = &commands;
  // The window may exist already, for example through an earlier create_window.
  if (!impl_->find(impl_->context.main_window.label)) {
    if (auto created = impl_->create(impl_->context.main_window); !created) {
      std::fprintf(stderr, "Failed to create the main window: %s\n", created.error().c_str());
      return 101;
    }
  }
  if (on_ready) post_to_main(std::move(on_ready));
  if (impl_->stopped) return impl_->exit_code;
  impl_->loop_running = true;
  {
    const EndSignalWatch end_signals(impl_->options.on_end_signal);
    gtk_main();
  }
  // The signal watch has ended with its block by now. Callers blocked in on_main are served by
  // this drain, and the handler is cleared only afterwards because a drained message may still
  // need it.
  impl_->stop_accepting();
  impl_->commands = nullptr;
  return impl_->exit_code;
}

void GtkShell::run_pending_events() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

void GtkShell::emit_event(std::string_view event, std::string json_payload) {
  // The raw pointer is used only after the alive test. The test and the destructor both run on the
  // main thread, so the shell cannot disappear between the two.
  post_to_main([impl = impl_.get(), alive = impl_->alive, event = std::string(event),
                payload = std::move(json_payload)] {
    if (alive->load()) impl->emit(event, payload, nullptr);
  });
}

// Waits for the window to be made; when called after the loop has ended from another thread, it
// returns the stopped error.
std::expected<void, std::string> GtkShell::create_window(const WindowConfig& config) {
  return impl_->on_main([&] { return impl_->create(config); });
}

std::expected<void, std::string> GtkShell::run_on_main(
    std::function<std::expected<void, std::string>()> task) {
  return impl_->on_main([&] { return task(); });
}

bool GtkShell::has_window(std::string_view label) {
  return impl_->on_main([&] { return impl_->find(label) != nullptr; });
}

std::vector<std::string> GtkShell::window_labels() {
  return impl_->on_main([&] {
    std::vector<std::string> labels;
    // The map is ordered, so the labels come out sorted.
    for (const auto& [label, window] : impl_->windows) labels.push_back(label);
    return labels;
  });
}

std::expected<void, std::string> GtkShell::show_window(std::string_view label) {
  return impl_->with_window(label, [](Window& window) -> std::expected<void, std::string> {
    gtk_widget_show(GTK_WIDGET(window.window));
    // Showing an already visible window changes nothing, so presenting is what brings it forward.
    gtk_window_present(window.window);
    return {};
  });
}

std::expected<void, std::string> GtkShell::hide_window(std::string_view label) {
  return impl_->with_window(label, [](Window& window) -> std::expected<void, std::string> {
    // The window stays in the map with its page loaded, so show_window can bring it back.
    gtk_widget_hide(GTK_WIDGET(window.window));
    return {};
  });
}

std::expected<void, std::string> GtkShell::focus_window(std::string_view label) {
  return impl_->with_window(label, [](Window& window) -> std::expected<void, std::string> {
    gtk_window_present(window.window);
    return {};
  });
}

// Skips both the close hook and the page's listener. on_destroy frees the record during the call,
// so the action must not use `window` afterwards. Destroying the last window also ends a running
// loop.
std::expected<void, std::string> GtkShell::destroy_window(std::string_view label) {
  return impl_->with_window(label, [](Window& window) -> std::expected<void, std::string> {
    gtk_widget_destroy(GTK_WIDGET(window.window));
    return {};
  });
}

std::expected<void, std::string> GtkShell::set_window_size(std::string_view label, double width,
                                                           double height) {
  return impl_->with_window(label, [&](Window& window) -> std::expected<void, std::string> {
    // Written as a negated test so that NaN, which fails each comparison, is refused too.
    if (!(width >= 1 && height >= 1)) return std::unexpected("invalid window size");
    // Fractions are cut off, so 800.9 becomes 800. The size is kept for a center_window that
    // follows before the window manager has answered.
    window.requested_width = static_cast<int>(width);
    window.requested_height = static_cast<int>(height);
    gtk_window_resize(window.window, window.requested_width, window.requested_height);
    return {};
  });
}

std::expected<void, std::string> GtkShell::set_window_rect(std::string_view label,
                                                           PhysicalRect rect) {
  return impl_->with_window(label, [&](Window& window) -> std::expected<void, std::string> {
    if (rect.width < 1 || rect.height < 1) return std::unexpected("invalid window size");
    // GTK places windows in logical units; the rectangle is in device pixels.
    const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window.window)));
    // At scale 2 a rectangle at 200,100 of 1600 by 900 becomes 100,50 and 800 by 450. The division
    // drops any remainder.
    gtk_window_move(window.window, rect.x / scale, rect.y / scale);
    gtk_window_resize(window.window, rect.width / scale, rect.height / scale);
    return {};
  });
}

// Centres within the work area, which leaves out panels. With an area at 0,30 of 1920 by 1050 and
// a window of 800 by 600, x is (1920 - 800) / 2 = 560 and y is 30 + (1050 - 600) / 2 = 255.
std::expected<void, std::string> GtkShell::center_window(std::string_view label) {
  return impl_->with_window(label, [&](Window& window) -> std::expected<void, std::string> {
    const auto monitor = impl_->monitor_of(window);
    if (!monitor) return std::unexpected("no monitor");
    GdkRectangle area;
    gdk_monitor_get_workarea(*monitor, &area);
    int width = 0, height = 0;
    gtk_window_get_size(window.window, &width, &height);
    // exchange uses the requested size once and resets it, so a later centring goes by the size
    // the window really has.
    if (window.requested_width > 0) {
      width = std::exchange(window.requested_width, 0);
      height = std::exchange(window.requested_height, 0);
    }
    gtk_window_move(window.window, area.x + (area.width - width) / 2,
                    area.y + (area.height - height) / 2);
    return {};
  });
}

namespace {

// GDK's logical geometry times the scale factor: physical pixels.
MonitorInfo describe_monitor(GdkMonitor* monitor) {
  GdkRectangle geometry;
  gdk_monitor_get_geometry(monitor, &geometry);
  // A logical size of 1280 by 720 at scale 2 is reported as 2560 by 1440. The position is
  // multiplied too, so it is in the same units as the size.
  const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  MonitorInfo info;
  const char* model = gdk_monitor_get_model(monitor);
  info.name = model ? model : "";
  info.x = geometry.x * scale;
  info.y = geometry.y * scale;
  info.width = geometry.width * scale;
  info.height = geometry.height * scale;
  info.scale_factor = scale;
  return info;
}

}  // namespace

std::expected<MonitorInfo, std::string> GtkShell::current_monitor(std::string_view label) {
  // Looks the window up itself, because with_window can return only success or an error, not a
  // monitor.
  return impl_->on_main([&]() -> std::expected<MonitorInfo, std::string> {
    Window* window = impl_->find(label);
    if (!window) return std::unexpected("window not found: " + std::string(label));
    const auto monitor = impl_->monitor_of(*window);
    if (!monitor) return std::unexpected("no monitor");
    return describe_monitor(*monitor);
  });
}

std::expected<std::vector<MonitorInfo>, std::string> GtkShell::monitors() {
  return impl_->on_main([]() -> std::expected<std::vector<MonitorInfo>, std::string> {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::unexpected(std::string("no display"));
    std::vector<MonitorInfo> all;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
      if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) {
        all.push_back(describe_monitor(monitor));
      }
    }
    return all;
  });
}

std::expected<std::optional<MonitorInfo>, std::string> GtkShell::primary_monitor() {
  return impl_->on_main([]() -> std::expected<std::optional<MonitorInfo>, std::string> {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::unexpected(std::string("no display"));
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    // Having no primary monitor is a successful empty answer; only a missing display is an error.
    if (!monitor) return std::nullopt;
    return describe_monitor(monitor);
  });
}

// Success means that the window was found and the script handed to WebKit. The script's own result
// or exception is not returned.
std::expected<void, std::string> GtkShell::eval_script(std::string_view label, std::string script) {
  return impl_->with_window(label, [&](Window& window) -> std::expected<void, std::string> {
    webkit_web_view_evaluate_javascript(window.view, script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    return {};
  });
}

std::optional<std::string> GtkShell::pick_folder(std::string_view title) {
  // Blocks the calling thread until the dialog is answered. On the main thread the dialog's nested
  // loop keeps events moving.
  return impl_->on_main([&] {
    return impl_->choose_file(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, folder_request(title));
  });
}

std::optional<std::string> GtkShell::pick_save_file(const FileDialogRequest& request) {
  return impl_->on_main([&] { return impl_->choose_file(GTK_FILE_CHOOSER_ACTION_SAVE, request); });
}

// Can be called from any thread and returns at once; the loop ends when the queued task runs,
// after tasks the same thread queued earlier.
void GtkShell::exit(int code) {
  post_to_main([impl = impl_.get(), alive = impl_->alive, code] {
    if (alive->load()) impl->quit(code);
  });
}

void GtkShell::restart() {
  const auto& options = impl_->options;
  // Without a configured path the running program's own file is started, through the link the
  // kernel keeps for it.
  const std::filesystem::path executable =
      options.executable.empty() ? std::filesystem::path("/proc/self/exe") : options.executable;
  std::vector<std::string> arguments =
      options.argv.empty() ? std::vector<std::string>{"tovanel-desktop"} : options.argv;
  // The new process must wait for this one rather than hand over to it.
  auto started =
      start_replacement(executable, std::move(arguments), current_environment(), ::getpid());
  // If the replacement cannot start, this process keeps running, so the user is not left without
  // the program.
  if (!started) {
    std::fprintf(stderr, "restart failed: %s\n", started.error().c_str());
    return;
  }
  // This is the member function, not the C library's exit: it queues an orderly quit with code 0,
  // and the replacement waits for this process to end.
  exit(0);
}

}  // namespace tovanel

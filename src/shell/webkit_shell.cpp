/*
 * Runs the application in GTK windows that each hold one WebKit view, and carries requests,
 * messages and window events between the views and Core. Addresses on the two registered schemes
 * are answered from the assets or by the application's hook, and both ways end in
 * finish_scheme_request. Script messages enter at script_message, which checks the window's key
 * before the menus, the folder dialog or Core answers. run opens the windows, calls the setup
 * hook, lets the pages load and then enters the main loop; finish_run undoes this. windows_ owns
 * the NativeWindow objects, whose raw pointers are the signal handlers' data until destroyed
 * erases them.
 */
#include "shell/webkit_shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <string_view>

#include "shell/menus.h"
#include "shell/secret.h"

namespace vemra::shell {

namespace {

constexpr std::string_view kPlainText = "text/plain; charset=utf-8";

// Defines the native side of the bridge in the top frame of the application's own pages, before
// the page's own scripts run. The bridge module (ui/src/lib/bridge.js) finds it and posts through
// it. Every frame of a page reaches the message handler itself, whatever its origin, and WebKitGTK
// tells the handler nothing of the frame a message came from: so each message carries the
// window's key, which only this script holds, out of reach of the page's frames.
std::string bootstrap_script(const std::string& label, const std::string& key) {
  // location.protocol ends in a colon, which kAppScheme lacks. The host starts after the colon and
  // two slashes: "vemra-app:" has 10 characters, so it is cut from index 12 of the origin.
  const std::string protocol = std::string(kAppScheme) + ":";           // "vemra-app:"
  const std::string_view host = kAppOrigin.substr(protocol.size() + 2); // after "//"
  // The script goes in whatever page the top frame loads, so it checks the address itself and
  // leaves other pages without the object. The key stays in the closure variable k: the frozen
  // object exposes only post, which puts the key before the text, where script_message expects it.
  // json_string turns each inserted value into a quoted literal.
  return "(function(){if(window.__VEMRA_SHELL__)return;"
         "if(location.protocol!==" +
         json_string(protocol) + "||location.host!==" + json_string(host) +
         ")return;"
         "var h=window.webkit&&window.webkit.messageHandlers&&window.webkit.messageHandlers.vemra;"
         "if(!h)return;var k=" +
         json_string(key) +
         ";"
         "Object.defineProperty(window,'__VEMRA_SHELL__',{value:Object.freeze({"
         "transport:'webkit',label:" +
         json_string(label) + ",post:function(t){return h.postMessage(k+t);}})});})();";
}

// Whether the address is one of the application's own pages.
bool is_app_page(std::string_view uri) {
  // The closing slash makes the origin match as a whole: an address whose host or port merely goes
  // on after the same letters is not accepted. A shorter address yields a shorter substr and so
  // compares unequal.
  const std::string app = std::string(kAppOrigin) + "/";
  return uri.substr(0, app.size()) == app;
}

// Used for names and values alike. A line break would end the header and begin another one, and a
// NUL would cut the text short where it is passed on as a C string.
bool header_value_allowed(std::string_view value) {
  for (char c : value) {
    if (c == '\r' || c == '\n' || c == '\0')
      return false;
  }
  return true;
}

} // namespace

// An input stream over a BodySource: WebKit reads it on a worker thread of GIO's (the stream is
// not pollable), so a large file is sent in pieces without blocking the main loop.
struct VemraBodyStream {
  // Must stay the first member: GObject treats a pointer to the instance as a pointer to its
  // parent, and the casts below rely on the same address.
  GInputStream parent;
  // GObject allocates the instance without running C++ constructors or destructors, so the
  // shared_ptr lives on the heap, made in body_stream_new and deleted in finalize.
  std::shared_ptr<BodySource>* source;
};
struct VemraBodyStreamClass {
  GInputStreamClass parent_class;
};
// Generates vemra_body_stream_get_type and vemra_body_stream_parent_class, and expects the
// class_init and init functions defined below under exactly these names.
G_DEFINE_TYPE(VemraBodyStream, vemra_body_stream, G_TYPE_INPUT_STREAM)

static gssize vemra_body_stream_read(GInputStream* stream, void* buffer, gsize count, GCancellable*,
                                     GError** error) {
  auto* self = reinterpret_cast<VemraBodyStream*>(stream);
  // A stream with no source, or one already closed, reads as ended.
  if (!self->source || !*self->source)
    return 0;
  const std::int64_t got = (*self->source)->read(static_cast<char*>(buffer), count);
  // BodySource counts as GIO does (0 at the end, negative on failure), so only the failure needs
  // work: a read that returns -1 must also set the error.
  if (got < 0) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, "the body could not be read");
    return -1;
  }
  return static_cast<gssize>(got);
}

// Lets go of the source at close, so a file need not stay open until the last reference to the
// stream is dropped. Only the inner pointer is emptied; the holder stays for finalize, and a
// second close does no harm.
static gboolean vemra_body_stream_close(GInputStream* stream, GCancellable*, GError**) {
  auto* self = reinterpret_cast<VemraBodyStream*>(stream);
  if (self->source)
    self->source->reset();
  return TRUE;
}

// Runs once, when the last reference is gone. The parent's finalize must be called as well, or
// what the base classes hold would not be released.
static void vemra_body_stream_finalize(GObject* object) {
  auto* self = reinterpret_cast<VemraBodyStream*>(object);
  delete self->source;
  self->source = nullptr;
  G_OBJECT_CLASS(vemra_body_stream_parent_class)->finalize(object);
}

static void vemra_body_stream_class_init(VemraBodyStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = vemra_body_stream_finalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = vemra_body_stream_read;
  G_INPUT_STREAM_CLASS(klass)->close_fn = vemra_body_stream_close;
}

// body_stream_new fills the pointer only after construction; until then null is what read, close
// and finalize test for or may delete.
static void vemra_body_stream_init(VemraBodyStream* self) {
  self->source = nullptr;
}

namespace {

// The caller owns the one reference returned. The stream shares the source, so it outlives the
// WebResponse it came from.
GInputStream* body_stream_new(std::shared_ptr<BodySource> source) {
  auto* stream = static_cast<VemraBodyStream*>(g_object_new(vemra_body_stream_get_type(), nullptr));
  stream->source = new std::shared_ptr<BodySource>(std::move(source));
  return G_INPUT_STREAM(stream);
}

// The body handed to GLib without a copy: the bytes keep the string until WebKit has read it.
GBytes* bytes_taking(std::string body) {
  // The bytes point into the string's own buffer, which for a short text lies inside the string
  // object. It therefore must not move, and the free function is given the string itself, not
  // data().
  auto* held = new std::string(std::move(body));
  return g_bytes_new_with_free_func(
      held->data(), held->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
      held);
}

// Must run on the main thread. It takes no reference to the request and drops none: serve_asset
// finishes within WebKit's callback, while serve_scheme holds a reference of its own around the
// wait. A set stream wins over the body.
void finish_scheme_request(WebKitURISchemeRequest* request, WebResponse response) {
  GBytes* bytes = nullptr;
  GInputStream* stream = nullptr;
  gint64 length = 0;
  if (response.stream) {
    // This is the announced length; the source may end earlier but never yields more.
    length = static_cast<gint64>(response.stream->size());
    stream = body_stream_new(response.stream);
  } else {
    // The size is taken before the body is moved away in the next step.
    length = static_cast<gint64>(response.body.size());
    bytes = bytes_taking(std::move(response.body));
    stream = g_memory_input_stream_new_from_bytes(bytes);
  }
  WebKitURISchemeResponse* out = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(out, response.status, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    // A header that cannot be sent as it stands is left out, and the rest of the response still
    // goes.
    if (!header_value_allowed(name) || !header_value_allowed(value) || name.empty())
      continue;
    // WebKit keeps the content type apart from the header list, so it is set there too; the header
    // itself is still appended below. Names compare without regard to case, as in HTTP.
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(out, value.c_str());
    }
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(out, headers); // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, out);
  // The request holds its own references by now, and the memory stream its own to the bytes, so
  // only ours are dropped. For a streamed body `bytes` is still null.
  g_object_unref(out);
  g_object_unref(stream);
  if (bytes)
    g_bytes_unref(bytes);
}

WebRequest read_scheme_request(WebKitURISchemeRequest* request) {
  WebRequest out;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  out.method = method ? method : "GET";
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  out.uri = uri ? uri : "";
  // WebKit hands over the address with its fragment ("#p3"), which a browser never sends: left in,
  // it would end the last query value ("q=word#p3").
  if (auto fragment = out.uri.find('#'); fragment != std::string::npos)
    out.uri.erase(fragment);
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter it;
    soup_message_headers_iter_init(&it, headers);
    const char* name;
    const char* value;
    while (soup_message_headers_iter_next(&it, &name, &value))
      out.headers.emplace_back(name, value);
  }
  // The body is never looked at by the scheme's handler, so it is not read.
  return out;
}

} // namespace

// One open window. windows_ holds it through a unique_ptr, so its address stays the same while the
// map changes; the signal handlers count on that. The GTK and WebKit pointers are not owning ones.
struct WebKitShell::NativeWindow {
  WebKitShell* shell = nullptr;
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr; // owned by the view
  std::string page;                            // loaded once start-up lets pages load
  std::string bridge_key;                      // what each message of the window's page carries
  std::unique_ptr<WindowMenus> menus;          // the menu bar and context menus
};

// The GTK and WebKit callbacks, with access to the shell's insides.
struct WebKitShellCallbacks {
  using NativeWindow = WebKitShell::NativeWindow;

  static gboolean run_main_queue(gpointer data) {
    auto* shell = static_cast<WebKitShell*>(data);
    {
      // Cleared before the queue runs: a task queued meanwhile then finds 0 and adds a new idle
      // source. Cleared afterwards, such a wake-up would be taken as already pending and the task
      // could be left waiting. The lock ends first because wake_main_loop takes the same mutex.
      std::lock_guard lock(shell->wake_mutex_);
      shell->wake_source_ = 0;
    }
    shell->core_->run_main_queue();
    return G_SOURCE_REMOVE;
  }

  static void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
    auto* shell = static_cast<WebKitShell*>(data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto asset = find_asset(shell->core_->context(), path ? path : "");
    WebResponse response;
    // The answer is given before the callback returns, so no reference to the request is needed.
    // An unknown path gets a plain 404; only a found asset carries the policy from the
    // configuration.
    if (!asset) {
      response = {404, {{"Content-Type", std::string(kPlainText)}}, "Not found"};
    } else {
      response.headers = {
          {"Content-Type", std::string(asset->content_type)},
          {"Content-Security-Policy", shell->core_->context().config.content_security_policy},
          {"Cache-Control", "no-store"}};
      response.body = std::string(asset->bytes);
    }
    finish_scheme_request(request, std::move(response));
  }

  static void serve_scheme(WebKitURISchemeRequest* request, gpointer data) {
    auto* shell = static_cast<WebKitShell*>(data);
    // The answer may come long after this callback, so the request is kept until the posted task
    // has finished it.
    g_object_ref(request);
    std::weak_ptr<Core> weak = shell->core_;
    // The responder holds Core weakly, so an unanswered request does not keep a closed shell
    // alive.
    Responder responder([weak, request](WebResponse response) {
      auto core = weak.lock();
      // Without a main loop the request is left to WebKit, which ends it with its view.
      if (!core)
        return;
      // WebKit may only be called on the main thread, so the answer is queued whichever thread
      // gives it. The lambda is mutable so that the response can be moved out rather than copied.
      core->post([request, response = std::move(response)]() mutable {
        finish_scheme_request(request, std::move(response));
        g_object_unref(request);
      });
    });
    shell->core_->scheme_request(read_scheme_request(request), std::move(responder));
  }

  // The reply of one script message, answered on the main thread.
  struct PendingReply {
    // One reference each to the reply and to the script context. send gives up both, so it may run
    // only once.
    WebKitScriptMessageReply* reply;
    JSCContext* js;
    void send(const std::string& envelope) {
      JSCValue* value = jsc_value_new_string(js, envelope.c_str());
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
      webkit_script_message_reply_unref(reply);
      g_object_unref(js);
    }
  };

  // Takes its own references, since the reply may be answered after the signal handler has
  // returned. The answer is wrapped on the calling thread; only the script value and its sending
  // need the main thread. There it is sent directly, elsewhere through Core's queue.
  static Reply make_reply(WebKitShell* shell, JSCValue* message, WebKitScriptMessageReply* reply) {
    auto pending = std::make_shared<PendingReply>(
        PendingReply{webkit_script_message_reply_ref(reply),
                     JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))});
    std::weak_ptr<Core> weak = shell->core_;
    return Reply([weak, pending](bool ok, std::string json) {
      auto core = weak.lock();
      if (!core)
        return;
      std::string envelope = answer_envelope(ok, json);
      if (core->on_main_thread()) {
        pending->send(envelope);
      } else {
        core->post([pending, envelope = std::move(envelope)] { pending->send(envelope); });
      }
    });
  }

  // Lives from pick_folder until folder_chosen, which deletes it.
  struct FolderDialog {
    Reply reply;
    GtkFileChooserNative* dialog;
  };

  // Leaving the dialog without a choice is not an error: the page gets null, as it does for a
  // choice that has no local path. Otherwise it gets the path as a JSON string.
  static void folder_chosen(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* pending = static_cast<FolderDialog*>(data);
    if (response == GTK_RESPONSE_ACCEPT) {
      gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
      pending->reply.resolve(path ? json_string(path) : "null");
      g_free(path);
    } else {
      pending->reply.resolve("null");
    }
    // GTK does not own a native chooser as it owns a window, so the reference from pick_folder
    // must be dropped here.
    g_object_unref(pending->dialog);
    delete pending;
  }

  // Returns at once: the dialog blocks input to its window but not the main loop, and the reply
  // waits in FolderDialog until the response signal.
  static void pick_folder(NativeWindow* window, const std::string& title, Reply reply) {
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title.empty() ? nullptr : title.c_str(), GTK_WINDOW(window->window),
        GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select", "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    auto* pending = new FolderDialog{std::move(reply), dialog};
    g_signal_connect(dialog, "response", G_CALLBACK(folder_chosen), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  }

  // Returns TRUE in each case, which tells WebKit that the answer comes through `reply`, now or
  // later. The checks go from cheap to costly: type, top page, key, and only then the parsing.
  static gboolean script_message(WebKitUserContentManager*, JSCValue* value,
                                 WebKitScriptMessageReply* reply, gpointer data) {
    auto* window = static_cast<NativeWindow*>(data);
    WebKitShell* shell = window->shell;
    Reply answer = make_reply(shell, value, reply);
    if (!jsc_value_is_string(value)) {
      answer.reject(json_string("the message is not a text"));
      return TRUE;
    }
    // `received` only points into this text, so the text is freed after the last use of `received`
    // on each path.
    gchar* text = jsc_value_to_string(value);
    std::string_view received = text ? std::string_view(text) : std::string_view();
    // Only the application's own page in the top frame holds the key (see bootstrap_script);
    // a message of any other frame, or of a page that took the top frame's place, is refused
    // before it is read.
    const char* top = webkit_web_view_get_uri(window->view);
    // The length is checked before the key is cut off: with a key of 32 digits, a text of 31
    // characters is refused, and in a longer one the message starts at index 32.
    const std::size_t key_size = window->bridge_key.size();
    if (!is_app_page(top ? top : "") || received.size() < key_size ||
        !same_secret(received.substr(0, key_size), window->bridge_key)) {
      g_free(text);
      answer.reject(json_string("the message did not come from the application's page"));
      return TRUE;
    }
    received.remove_prefix(key_size);
    auto message = parse_bridge_message(received);
    g_free(text);
    // The menus are asked first; when handle returns true the message is theirs and nothing is
    // left to do, hence the empty branch. Folder requests need the window and stay here, and the
    // rest goes to Core with the window's label. Errors pass through json_string because a reply
    // carries JSON.
    if (!message) {
      answer.reject(json_string(message.error()));
    } else if (window->menus && window->menus->handle(*message, answer)) {
    } else if (message->kind == BridgeMessage::Kind::PickFolder) {
      if (shell->core_->dialogs_enabled()) {
        pick_folder(window, message->title, std::move(answer));
      } else {
        answer.reject(json_string("the folder dialog is not available"));
      }
    } else {
      shell->core_->handle_message(window->label, std::move(*message), std::move(answer));
    }
    return TRUE;
  }

  // What a window or its frames may load: the embedded front end, the preview scheme and the
  // loopback PDF server on its own port (a link in a document could otherwise bring a page of any
  // other local server into a frame). Everything else is refused, and so are new windows (a file
  // dropped on the view would otherwise replace the page).
  static bool may_load(std::string_view uri, const std::string& scheme, std::uint16_t pdf_port) {
    const std::string custom = scheme + ":";
    const std::string pdf_server = "http://127.0.0.1:" + std::to_string(pdf_port) + "/";
    return is_app_page(uri) || uri.substr(0, custom.size()) == custom ||
           (pdf_port != 0 && uri.substr(0, pdf_server.size()) == pdf_server) ||
           uri == "about:blank";
  }

  static gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                WebKitPolicyDecisionType type, gpointer data) {
    auto* window = static_cast<NativeWindow*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    // FALSE leaves other decisions, such as those about a response, to WebKit's default.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
      return FALSE;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(navigation);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const Core& core = *window->shell->core_;
    // The port is asked for at each navigation, as the application may set it after the window has
    // opened.
    if (may_load(uri ? uri : "", core.context().config.scheme, core.loopback_frames())) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }

  // The top frame holds the front end and nothing else: the bridge is defined there, so a page
  // of another origin must not take its place.
  static void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    // decide_policy also lets through preview and PDF addresses, which are meant for frames; this
    // signal follows the top frame only and turns them away there. Loading index.html starts a new
    // load, which passes the test, so this does not go round in circles.
    if (event != WEBKIT_LOAD_STARTED)
      return;
    const char* uri = webkit_web_view_get_uri(view);
    if (!is_app_page(uri ? uri : "")) {
      webkit_web_view_stop_loading(view);
      std::string home = std::string(kAppOrigin) + "/index.html";
      webkit_web_view_load_uri(view, home.c_str());
    }
  }

  static gboolean close_requested(GtkWidget*, GdkEvent*, gpointer data) {
    auto* window = static_cast<NativeWindow*>(data);
    window->shell->core_->window_event(window->label, WindowEvent::CloseRequested);
    // FALSE lets GTK go on to destroy the window, which leads to `destroyed`; the application thus
    // sees CloseRequested before Destroyed.
    return FALSE; // the close is never prevented
  }

  static gboolean focus_in(GtkWidget*, GdkEvent*, gpointer data) {
    auto* window = static_cast<NativeWindow*>(data);
    window->shell->core_->window_event(window->label, WindowEvent::Focused);
    // FALSE passes the event on to GTK's own focus handling, here and in focus_out.
    return FALSE;
  }

  static gboolean focus_out(GtkWidget*, GdkEvent*, gpointer data) {
    auto* window = static_cast<NativeWindow*>(data);
    window->shell->core_->window_event(window->label, WindowEvent::Unfocused);
    return FALSE;
  }

  static void destroyed(GtkWidget*, gpointer data) {
    auto* window = static_cast<NativeWindow*>(data);
    WebKitShell* shell = window->shell;
    // Copied, because the erase below frees the window and its label while the label is still
    // needed.
    std::string label = window->label;
    // The view and its content manager can outlive this object if something else still refers to
    // them, so their handlers must not keep the pointer.
    g_signal_handlers_disconnect_by_data(window->content, window);
    g_signal_handlers_disconnect_by_data(window->view, window);
    shell->core_->window_event(label, WindowEvent::Destroyed);
    shell->windows_.erase(label); // frees `window`
    // loop_ is null while start-up is still opening windows or running the setup hook; then there
    // is nothing to quit.
    if (shell->core_->window_gone(label) && shell->loop_)
      g_main_loop_quit(shell->loop_);
  }
};

using Callbacks = WebKitShellCallbacks;

WebKitShell::WebKitShell() = default;

WebKitShell::~WebKitShell() = default;

// May be called from any thread. At most one idle source waits at a time: several calls before it
// runs share it, since one pass serves the queue.
void WebKitShell::wake_main_loop() {
  std::lock_guard lock(wake_mutex_);
  if (wake_source_ != 0)
    return;
  wake_source_ = g_idle_add(&Callbacks::run_main_queue, this);
}

void WebKitShell::register_schemes() {
  const std::string scheme = core_->context().config.scheme;
  webkit_web_context_register_uri_scheme(web_context_, std::string(kAppScheme).c_str(),
                                         &Callbacks::serve_asset, this, nullptr);
  webkit_web_context_register_uri_scheme(web_context_, scheme.c_str(), &Callbacks::serve_scheme,
                                         this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  for (const std::string& name : {std::string(kAppScheme), scheme}) {
    // Secure keeps WebKit from treating these pages as insecure content; CORS-enabled lets pages
    // make cross-origin requests to the schemes under the usual CORS rules.
    webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
  }
}

vemra::expected<int, std::string> WebKitShell::run(const Context& context, Hooks hooks) {
  // Unlike gtk_init, this reports a failure instead of ending the process.
  if (!gtk_init_check(nullptr, nullptr))
    return vemra::unexpected(std::string("GTK could not be started (no display?)"));
  // Set before any window exists, because GDK uses the program name to identify the windows to the
  // desktop.
  g_set_prgname(context.config.identifier.c_str());
  g_set_application_name(context.config.product_name.c_str());

  core_ = Core::create(context, std::move(hooks), *this);
  web_context_ = webkit_web_context_new();
  register_schemes();

  for (const WindowSpec& window_spec : context.config.windows) {
    if (auto opened = open_window(window_spec); !opened) {
      finish_run();
      return vemra::unexpected(opened.error());
    }
  }
  // The windows are already open here, so the setup hook can reach them by label. A value means
  // that the run ends now with that exit code.
  if (auto code = core_->run_setup()) {
    finish_run();
    return *code;
  }
  // The pages load only now: a start-up that fails starts no web process (whose messages would
  // follow the failure's line), and a page's first commands find the state.
  pages_may_load_ = true;
  // Covers windows the setup hook opened as well; open_window loads the page itself from now on.
  for (auto& [label, window] : windows_)
    load_page(*window);
  // The setup hook may have closed the last window. A loop entered then would have no window whose
  // end could quit it.
  if (!windows_.empty()) {
    loop_ = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop_);
  }
  finish_run();
  return 0;
}

// Also ends a start-up that failed part way, so the loop may be null. The order matters: windows
// go first, while Core can still report their end, and the web context goes last.
void WebKitShell::finish_run() {
  // Destroying a window makes `destroyed` erase its entry, which is what ends this loop; begin()
  // is fetched anew because the old iterator is then invalid.
  while (!windows_.empty())
    gtk_widget_destroy(windows_.begin()->second->window);
  core_->shutdown();
  {
    std::lock_guard lock(wake_mutex_);
    // A source still waiting would call run_main_queue with a pointer to this shell after the run
    // is over.
    if (wake_source_ != 0)
      g_source_remove(wake_source_);
    wake_source_ = 0;
  }
  if (loop_)
    g_main_loop_unref(loop_);
  loop_ = nullptr;
  if (web_context_)
    g_object_unref(web_context_);
  web_context_ = nullptr;
}

void WebKitShell::deliver_event(std::string_view event, const std::string& payload_json) {
  // The payload is quoted once more, so the page receives it as a text: {"a":1} arrives as the
  // string "{\"a\":1}". A page that has not defined the receiver ignores the event.
  std::string script = "window.__vemraReceive&&window.__vemraReceive(" + json_string(event) + "," +
                       json_string(payload_json) + ");";
  for (auto& [label, window] : windows_) {
    webkit_web_view_evaluate_javascript(window->view, script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
}

vemra::expected<void, std::string> WebKitShell::open_window(const WindowSpec& window_spec) {
  if (windows_.count(window_spec.label))
    return vemra::unexpected("a window labelled " + window_spec.label + " already exists");
  // Until it enters windows_, this object belongs to the function, so the early returns below free
  // it.
  auto native = std::make_unique<NativeWindow>();
  NativeWindow* w = native.get();
  w->shell = this;
  w->label = window_spec.label;

  // Each window gets its own key. Without random bytes the window is refused rather than opened
  // with a key that could be guessed.
  std::optional<std::string> key = random_token();
  if (!key)
    return vemra::unexpected(std::string("the command bridge could not be set up"));
  w->bridge_key = std::move(*key);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, "vemra",
                                                                              nullptr)) {
    g_object_unref(content);
    return vemra::unexpected(std::string("the command bridge could not be set up"));
  }
  g_signal_connect(content, "script-message-with-reply-received::vemra",
                   G_CALLBACK(&Callbacks::script_message), w);
  WebKitUserScript* bootstrap =
      webkit_user_script_new(bootstrap_script(window_spec.label, w->bridge_key).c_str(),
                             WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, bootstrap);
  webkit_user_script_unref(bootstrap);

  // Both properties can only be given at construction. The bootstrap script is already in the
  // content manager, so even the first page gets it.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                            "user-content-manager", content, nullptr));
  g_object_unref(content); // the view keeps it
  w->content = content;
  w->view = view;
  g_signal_connect(view, "decide-policy", G_CALLBACK(&Callbacks::decide_policy), w);
  g_signal_connect(view, "load-changed", G_CALLBACK(&Callbacks::load_changed), w);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  w->window = window;
  gtk_window_set_title(GTK_WINDOW(window), window_spec.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), window_spec.width, window_spec.height);
  // One positive minimum is enough to set the hint; the other side may stay 0, which asks for no
  // minimum there.
  if (window_spec.min_width > 0 || window_spec.min_height > 0) {
    GdkGeometry geometry{};
    geometry.min_width = window_spec.min_width;
    geometry.min_height = window_spec.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  std::weak_ptr<Core> weak = core_;
  // This also puts the view into the window, so it must come before the window is shown. The
  // callback copies the label, as the spec need not outlive this call, and holds Core weakly.
  w->menus = std::make_unique<WindowMenus>(
      GTK_WINDOW(window), view, [weak, label = window_spec.label](const std::string& id) {
        if (auto core = weak.lock())
          core->emit(kMenuEvent, menu_event_payload(label, id));
      });
  g_signal_connect(window, "delete-event", G_CALLBACK(&Callbacks::close_requested), w);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(&Callbacks::focus_in), w);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(&Callbacks::focus_out), w);
  g_signal_connect(window, "destroy", G_CALLBACK(&Callbacks::destroyed), w);

  w->page = std::string(kAppOrigin) + "/" + window_spec.page;
  // The object stays where it is when its owner moves into the map, so `w` and the handlers' data
  // remain valid. The entry is made before Core hears of the window, so that the label can already
  // be found.
  windows_.emplace(window_spec.label, std::move(native));
  core_->window_opened(window_spec.label);
  // During start-up this is still false, and run loads the page after the setup hook has
  // succeeded.
  if (pages_may_load_)
    load_page(*w);
  gtk_widget_show_all(window);
  return {};
}

void WebKitShell::load_page(NativeWindow& window) {
  webkit_web_view_load_uri(window.view, window.page.c_str());
}

// As in the methods below, an unknown label is ignored, since the window may have gone before the
// request arrived. The entry is erased during the destroy call, so `it` must not be used after it.
void WebKitShell::destroy_window(const std::string& label) {
  if (auto it = windows_.find(label); it != windows_.end())
    gtk_widget_destroy(it->second->window);
}

// Goes through the delete event, so close_requested reports it first; destroy_window skips that
// step.
void WebKitShell::close_window(const std::string& label) {
  if (auto it = windows_.find(label); it != windows_.end())
    gtk_window_close(GTK_WINDOW(it->second->window));
}

void WebKitShell::show_window(const std::string& label) {
  if (auto it = windows_.find(label); it != windows_.end())
    gtk_widget_show_all(it->second->window);
}

// present also brings back a minimised or hidden window, not just the focus.
void WebKitShell::focus_window(const std::string& label) {
  if (auto it = windows_.find(label); it != windows_.end())
    gtk_window_present(GTK_WINDOW(it->second->window));
}

void WebKitShell::set_window_title(const std::string& label, const std::string& title) {
  if (auto it = windows_.find(label); it != windows_.end())
    gtk_window_set_title(GTK_WINDOW(it->second->window), title.c_str());
}

} // namespace vemra::shell

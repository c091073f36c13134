// A stand-in for the desktop portal backend's access dialog, run by the tests on their private
// session bus: `access_dialog_service <bus address> <bus name> <folder>` owns the name, records
// every AccessDialog call as a JSON line in <folder>/calls.jsonl (before it answers), and answers
// as <folder>/answer says at that moment: "grant", "grant write_only", "deny", "close" (ended
// without the person) or "fail" (a D-Bus error).
#include <gio/gio.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

namespace {

// GDBus checks each incoming call against this signature, (osssssa{sv}) in and (ua{sv}) out,
// before onCall runs. The format strings in onCall have to change together with it.
const char* const introspection =
    "<node><interface name='org.freedesktop.impl.portal.Access'>"
    "<method name='AccessDialog'>"
    "<arg type='o' name='handle' direction='in'/><arg type='s' name='app_id' direction='in'/>"
    "<arg type='s' name='parent_window' direction='in'/><arg type='s' name='title' direction='in'/>"
    "<arg type='s' name='subtitle' direction='in'/><arg type='s' name='body' direction='in'/>"
    "<arg type='a{sv}' name='options' direction='in'/>"
    "<arg type='u' name='response' direction='out'/><arg type='a{sv}' name='results' direction='out'/>"
    "</method></interface></node>";

// Set once in main before the loop starts; the handlers that read it run on that same thread, so
// it needs no lock.
std::filesystem::path folder;

// Read afresh for every call, so a test can change the answer between two dialogs. A missing or
// empty file counts as "grant", and trailing newlines and spaces are cut: "deny\n" becomes "deny".
std::string answerNow() {
  std::ifstream in(folder / "answer");
  std::string answer(std::istreambuf_iterator<char>(in), {});
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == ' ')) answer.pop_back();
  return answer.empty() ? "grant" : answer;
}

// The choices offered, as {id: [option ids...]}.
nlohmann::json choicesOffered(GVariant* options) {
  nlohmann::json offered = nlohmann::json::object();
  // Null when the key is absent or has another type, and the result is then {}. Otherwise this is
  // a new reference, released below.
  GVariant* choices = g_variant_lookup_value(options, "choices", G_VARIANT_TYPE("a(ssa(ss)s)"));
  if (choices == nullptr) return offered;
  GVariantIter iterator;
  g_variant_iter_init(&iterator, choices);
  const gchar* id = nullptr;
  const gchar* label = nullptr;
  const gchar* initial = nullptr;
  GVariantIter* values = nullptr;
  // The & strings point into `choices`, so it must stay referenced until the loop ends. `values`
  // is newly allocated in each round and freed by hand. A choice "access" with the options full
  // and write_only ends up as {"access": ["full", "write_only"]}.
  while (g_variant_iter_next(&iterator, "(&s&sa(ss)&s)", &id, &label, &values, &initial)) {
    nlohmann::json ids = nlohmann::json::array();
    const gchar* value = nullptr;
    const gchar* valueLabel = nullptr;
    while (g_variant_iter_next(values, "(&s&s)", &value, &valueLabel)) ids.push_back(value);
    g_variant_iter_free(values);
    offered[id] = ids;
  }
  g_variant_unref(choices);
  return offered;
}

// The interface has a single method, so the method name is not looked at. Returning a value or an
// error consumes `invocation`, so each path must do exactly one of the two.
void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
            GDBusMethodInvocation* invocation, gpointer) {
  const gchar *handle, *app, *parent, *title, *subtitle, *body;
  GVariant* options = nullptr;
  // The & strings are borrowed from `parameters`, while @ hands over a reference to the options
  // that has to be released.
  g_variant_get(parameters, "(&o&s&s&s&s&s@a{sv})", &handle, &app, &parent, &title, &subtitle, &body, &options);
  const std::string answer = answerNow();
  const nlohmann::json call{{"handle", handle}, {"app_id", app},     {"title", title},
                            {"subtitle", subtitle}, {"body", body}, {"choices", choicesOffered(options)},
                            {"answer", answer}};
  g_variant_unref(options);
  // The temporary stream is closed at the end of this statement, which puts the line in the file
  // before any reply leaves. A test that has seen the reply can therefore count on finding the
  // call.
  std::ofstream(folder / "calls.jsonl", std::ios::app) << call.dump() << "\n";
  if (answer == "fail") {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "no display");
    return;
  }
  GVariantBuilder results;
  g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
  // Adds the choice ("access", "write_only") to the results, whether or not the caller offered it.
  // A plain "grant" sends no choices at all.
  if (answer == "grant write_only") {
    GVariantBuilder chosen;
    g_variant_builder_init(&chosen, G_VARIANT_TYPE("a(ss)"));
    g_variant_builder_add(&chosen, "(ss)", "access", "write_only");
    g_variant_builder_add(&results, "{sv}", "choices", g_variant_builder_end(&chosen));
  }
  // rfind at position 0 is a prefix test, so "grant" and "grant write_only" both give 0. "deny"
  // gives 1, and "close" or an unknown word gives 2.
  const guint32 response = answer.rfind("grant", 0) == 0 ? 0 : answer == "deny" ? 1 : 2;
  // Passing &results for a{sv} ends and consumes the builder, so it is not cleared separately.
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(ua{sv})", response, &results));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <bus address> <bus name> <folder>\n", argv[0]);
    return 2;
  }
  folder = argv[3];
  GError* error = nullptr;
  // The message bus flag makes GDBus say Hello and get a unique name, which the bus requires
  // before it accepts RequestName.
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      argv[1],
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (bus == nullptr) {
    std::fprintf(stderr, "cannot reach the bus: %s\n", error->message);
    return 1;
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
  static const GDBusInterfaceVTable vtable{onCall, nullptr, nullptr, {}};
  g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop", node->interfaces[0], &vtable, nullptr,
                                    nullptr, nullptr);
  // The name is asked for only once the object is there, so a test waiting for it may call.
  GVariant* owned = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName",
                                                g_variant_new("(su)", argv[2], 4u), nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (owned == nullptr) {
    std::fprintf(stderr, "cannot own %s: %s\n", argv[2], error->message);
    return 1;
  }
  g_variant_unref(owned);
  // This is the default context, in which the object was registered, so onCall runs here one call
  // at a time. Calls that arrive before the loop runs wait in it.
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);  // until the test stops it
  return 0;
}

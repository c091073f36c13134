#include "platform/linux/privacy/access_dialog.h"

#include <memory>

#include "platform/linux/system/gobject_ptr.h"

namespace mirl {
namespace {

struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

constexpr const char* accessChoice = "access";
constexpr const char* writeOnlyOption = "write_only";

GVariant* optionsOf(const AccessQuestion& question) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(TRUE));
  g_variant_builder_add(&options, "{sv}", "grant_label", g_variant_new_string("Allow"));
  g_variant_builder_add(&options, "{sv}", "deny_label", g_variant_new_string("Don't Allow"));
  if (question.offerWriteOnly) {
    GVariantBuilder choices;
    g_variant_builder_init(&choices, G_VARIANT_TYPE("a(ssa(ss)s)"));
    GVariantBuilder values;
    g_variant_builder_init(&values, G_VARIANT_TYPE("a(ss)"));
    g_variant_builder_add(&values, "(ss)", "full", "Full Access");
    g_variant_builder_add(&values, "(ss)", writeOnlyOption, "Add Only");
    g_variant_builder_add(&choices, "(ssa(ss)s)", accessChoice, "Access", &values, "full");
    g_variant_builder_add(&options, "{sv}", "choices", g_variant_builder_end(&choices));
  }
  return g_variant_builder_end(&options);
}

// Whether the person narrowed the grant to adding items only.
bool choseWriteOnly(GVariant* results) {
  VariantPtr chosen(g_variant_lookup_value(results, "choices", G_VARIANT_TYPE("a(ss)")));
  if (!chosen) return false;
  GVariantIter iterator;
  g_variant_iter_init(&iterator, chosen.get());
  const gchar* id = nullptr;
  const gchar* value = nullptr;
  bool writeOnly = false;
  while (g_variant_iter_next(&iterator, "(&s&s)", &id, &value)) {
    writeOnly = writeOnly || (std::string(id) == accessChoice && std::string(value) == writeOnlyOption);
  }
  return writeOnly;
}

}  // namespace

AccessOutcome askThroughDialog(GDBusConnection* bus, const std::string& service, const std::string& handle,
                               const AccessQuestion& question, GCancellable* cancellable) {
  GError* raw = nullptr;
  const VariantPtr reply(g_dbus_connection_call_sync(
      bus, service.c_str(), "/org/freedesktop/portal/desktop", accessDialogInterface, "AccessDialog",
      g_variant_new("(osssss@a{sv})", handle.c_str(), question.appId.c_str(), "", question.title.c_str(),
                    question.subtitle.c_str(), question.body.c_str(), optionsOf(question)),
      G_VARIANT_TYPE("(ua{sv})"), G_DBUS_CALL_FLAGS_NONE, G_MAXINT, cancellable, &raw));
  const GErrorPtr error(raw);
  if (!reply) return {std::nullopt, "the access dialog of " + service + " could not be shown: " + error->message};
  guint32 response = 2;
  GVariant* results = nullptr;
  g_variant_get(reply.get(), "(u@a{sv})", &response, &results);
  const VariantPtr resultsHeld(results);
  // 0: the person granted; 1: the person refused; anything else ended the dialog without them.
  if (response == 0) return {choseWriteOnly(results) ? AccessAnswer::writeOnly : AccessAnswer::granted, {}};
  if (response == 1) return {AccessAnswer::denied, {}};
  return {std::nullopt, "the access dialog of " + service + " ended without an answer (response " +
                            std::to_string(response) + ")"};
}

}  // namespace mirl

/*
 * Plays three desktop services on the session bus for tests: a tray watcher, a file manager and a
 * notification server. BusPeer asks for the name, registers one object when the connection
 * arrives, and passes method calls and property reads to the virtual functions of the derived
 * class, which record and answer them. All callbacks come from the main loop, so a peer answers
 * only while a test runs that loop, and the records need no lock. Call waitUntilOwned before
 * relying on a peer.
 */
#include "BusPeers.h"

#include "support/TestEnvironment.h"

namespace pictova::testing {

BusPeer::BusPeer(const char* name, const char* path, const char* introspection) : path_(path) {
  node_ = g_dbus_node_info_new_for_xml(introspection, nullptr);
  // This returns before the name is owned. The callbacks come later from the main loop, when the
  // derived object is complete, so the virtual functions can be called from them.
  owner_ = g_bus_own_name(G_BUS_TYPE_SESSION, name, G_BUS_NAME_OWNER_FLAGS_NONE,
                          reinterpret_cast<GBusAcquiredCallback>(onBus),
                          reinterpret_cast<GBusNameAcquiredCallback>(onNameAcquired),
                          reinterpret_cast<GBusNameLostCallback>(onNameLost), this, nullptr);
}

BusPeer::~BusPeer() {
  // The registration is zero when no connection ever came, and connection_ is then null.
  // Unregistering comes first because the connection is only borrowed and giving up the name drops
  // GLib's own hold on it.
  if (registration_) g_dbus_connection_unregister_object(connection_, registration_);
  g_bus_unown_name(owner_);
  g_dbus_node_info_unref(node_);
}

// Losing the name also ends the wait, so a name held by someone else fails at once instead of at
// the deadline. The second test of owned_ tells the two endings apart.
bool BusPeer::waitUntilOwned() { return runMainLoopUntil([this] { return owned_ || lost_; }) && owned_; }

// GLib calls this before it requests the name, so the object is already in place when others see
// the name appear.
void BusPeer::onBus(GDBusConnection* connection, const char*, void* data) {
  auto* self = static_cast<BusPeer*>(data);
  self->connection_ = connection;
  static const GDBusInterfaceVTable vtable = {
      [](GDBusConnection*, const char* sender, const char*, const char*, const char* method, GVariant* parameters,
         GDBusMethodInvocation* invocation, gpointer peer) {
        // GDBus may give no sender, and a std::string must not be built from null.
        static_cast<BusPeer*>(peer)->call(sender ? sender : "", method, parameters, invocation);
      },
      [](GDBusConnection*, const char*, const char*, const char*, const char* name, GError** error,
         gpointer peer) -> GVariant* {
        GVariant* value = static_cast<BusPeer*>(peer)->property(name);
        // GDBus requires an error to be set whenever a getter returns null, so a null from
        // property reaches the caller as an unknown property.
        if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
        return value;
      },
      nullptr,
      {}};
  // Only the first interface of the XML is served, so each description holds exactly one.
  self->registration_ = g_dbus_connection_register_object(connection, self->path_.c_str(), self->node_->interfaces[0],
                                                          &vtable, self, nullptr, nullptr);
}

void BusPeer::onNameAcquired(GDBusConnection*, const char*, void* self) { static_cast<BusPeer*>(self)->owned_ = true; }
void BusPeer::onNameLost(GDBusConnection*, const char*, void* self) { static_cast<BusPeer*>(self)->lost_ = true; }

namespace {

// GDBus checks incoming calls against this description and rejects unknown methods and wrong
// argument types itself, so call can unpack its parameters without checking them.
constexpr const char* kWatcherInterface = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";

constexpr const char* kFileManagerInterface = R"(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowFolders">
      <arg name="uris" type="as" direction="in"/><arg name="startupId" type="s" direction="in"/>
    </method>
    <method name="ShowItems">
      <arg name="uris" type="as" direction="in"/><arg name="startupId" type="s" direction="in"/>
    </method>
  </interface>
</node>)";

// The order of the Notify arguments must agree with the format string that unpacks them in
// FakeNotificationServer::call.
constexpr const char* kNotificationsInterface = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>)";

}  // namespace

FakeStatusNotifierWatcher::FakeStatusNotifierWatcher()
    : BusPeer("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", kWatcherInterface) {}

void FakeStatusNotifierWatcher::call(const std::string& sender, const std::string& method, GVariant* parameters,
                                     GDBusMethodInvocation* invocation) {
  if (method == "RegisterStatusNotifierItem") {
    const gchar* service = nullptr;
    // "&s" borrows the text from the parameters, so it is copied into the record before the reply
    // gives up the invocation.
    g_variant_get(parameters, "(&s)", &service);
    registrations_.push_back({sender, service});
  }
  // A null value sends an empty reply. Every call needs exactly one reply, since replying consumes
  // the invocation; a host that registers gets one too but is not recorded.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* FakeStatusNotifierWatcher::property(const std::string& name) {
  // Tells items that a tray is there to show them, though no host has registered.
  if (name == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
  if (name == "ProtocolVersion") return g_variant_new_int32(0);
  if (name == "RegisteredStatusNotifierItems") {
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    for (const auto& registration : registrations_) g_variant_builder_add(&items, "s", registration.service.c_str());
    return g_variant_builder_end(&items);
  }
  return nullptr;
}

FakeFileManager::FakeFileManager()
    : BusPeer("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", kFileManagerInterface) {}

void FakeFileManager::call(const std::string&, const std::string& method, GVariant* parameters,
                           GDBusMethodInvocation* invocation) {
  if (method == "ShowFolders" || method == "ShowItems") {
    GVariantIter* uris = nullptr;
    const gchar* uri = nullptr;
    // The null skips the startup id. The iterator is newly allocated and has to be freed after the
    // loop.
    g_variant_get(parameters, "(as&s)", &uris, nullptr);
    while (g_variant_iter_next(uris, "&s", &uri)) (method == "ShowItems" ? shownItems_ : shown_).push_back(uri);
    g_variant_iter_free(uris);
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

FakeNotificationServer::FakeNotificationServer()
    : BusPeer("org.freedesktop.Notifications", "/org/freedesktop/Notifications", kNotificationsInterface) {}

void FakeNotificationServer::call(const std::string& sender, const std::string& method, GVariant* parameters,
                                  GDBusMethodInvocation* invocation) {
  if (method == "Notify") {
    Notification notification;
    const gchar* summary = nullptr;
    const gchar* body = nullptr;
    GVariantIter* actions = nullptr;
    // Nulls skip the program name, the replaced id, the icon, the hints and the timeout. As the
    // replaced id is not looked at, an update is stored as one more notification.
    g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", nullptr, nullptr, nullptr, &summary, &body, &actions, nullptr,
                  nullptr);
    notification.summary = summary;
    notification.body = body;
    const gchar* action = nullptr;
    while (g_variant_iter_next(actions, "&s", &action)) notification.actions.push_back(action);
    g_variant_iter_free(actions);
    // Ids count from 1, as 0 is not a valid notification id: the first gets 1, the second 2.
    // Entries are never removed, so no id comes twice.
    notification.id = static_cast<unsigned>(notifications_.size() + 1);
    notification.sender = sender;
    notifications_.push_back(notification);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", notification.id));
  } else if (method == "GetCapabilities") {
    // Announcing "actions" tells programs that they may offer buttons, which invoke can then
    // press.
    const gchar* capabilities[] = {"actions", "body", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
  } else if (method == "GetServerInformation") {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "test", "pictova", "1", "1.2"));
  } else {
    // CloseNotification ends here: it gets an empty reply, the record stays and no
    // NotificationClosed signal is sent.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

void FakeNotificationServer::invoke(const Notification& notification, const std::string& actionKey) {
  // Sent only to the connection that posted the notification, not to everyone on the bus. The id
  // and the key go out as given, without a check against the record, and connection_ must already
  // be set.
  g_dbus_connection_emit_signal(connection_, notification.sender.c_str(), "/org/freedesktop/Notifications",
                                "org.freedesktop.Notifications", "ActionInvoked",
                                g_variant_new("(us)", notification.id, actionKey.c_str()), nullptr);
}

}  // namespace pictova::testing

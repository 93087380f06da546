// A keyring service that hangs, for tests and for timing the application's start: it holds a
// name on the session bus (its argument; "org.freedesktop.secrets" without one) and accepts
// every call made to it without ever answering, as a stuck keyring daemon does. It prints
// "ready" once it holds the name, then "call <interface>.<member>" for every call it receives,
// and ends when its standard input closes.
#include <gio/gio.h>

#include <cstdio>

#include <unistd.h>

namespace {

// Runs on the connection's own thread for every message; dropping a call leaves its caller
// waiting. Replies (the bus's own, to the name request) pass.
GDBusMessage* swallowCalls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer)
{
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
        std::printf("call %s.%s\n", g_dbus_message_get_interface(message), g_dbus_message_get_member(message));
        std::fflush(stdout);
        g_object_unref(message);
        return nullptr;
    }
    return message;
}

} // namespace

int main(int argc, char** argv)
{
    const char* name = argc > 1 ? argv[1] : "org.freedesktop.secrets";
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        std::fprintf(stderr, "SilentSecretService: no session bus: %s\n", error->message);
        return 1;
    }
    g_dbus_connection_add_filter(bus, swallowCalls, nullptr, nullptr);
    constexpr guint32 doNotQueue = 4;
    constexpr guint32 primaryOwner = 1;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", name, doNotQueue), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (!reply) {
        std::fprintf(stderr, "SilentSecretService: %s was not granted: %s\n", name, error->message);
        return 1;
    }
    guint32 granted = 0;
    g_variant_get(reply, "(u)", &granted);
    g_variant_unref(reply);
    if (granted != primaryOwner) {
        std::fprintf(stderr, "SilentSecretService: %s has another owner\n", name);
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char buffer[256];
    while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) { }
    return 0;
}

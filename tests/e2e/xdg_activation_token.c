/* Asks the Wayland compositor for an xdg-activation token, as a launcher does before it
 * starts a program, and prints it. Exit status 1 when the compositor offers no
 * xdg-activation or gives no token. */
#include "xdg-activation-v1-client-protocol.h"

#include <stdio.h>
#include <string.h>
#include <wayland-client.h>

/* Set by global_added during the first roundtrip; it stays null when the compositor does not
   advertise xdg_activation_v1. */
static struct xdg_activation_v1* activation;
/* Holds the token from the done event; while the first byte is zero no token has come, which is
   what the wait loop in main tests. */
static char token[512];

static void global_added(void* data, struct wl_registry* registry, uint32_t name,
                         const char* interface, uint32_t version) {
    (void)data;
    (void)version;
    /* Binds version 1 whatever version the compositor advertises. */
    if (strcmp(interface, xdg_activation_v1_interface.name) == 0)
        activation = wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1);
}

static void global_removed(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {global_added, global_removed};

static void token_done(void* data, struct xdg_activation_token_v1* t, const char* value) {
    (void)data;
    (void)t;
    /* snprintf cuts a longer token to 511 bytes and always ends it with NUL; an empty value leaves
       token[0] zero, so main keeps waiting. */
    snprintf(token, sizeof token, "%s", value);
}

static const struct xdg_activation_token_v1_listener token_listener = {token_done};

int main(void) {
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "xdg_activation_token: no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    /* One roundtrip makes the compositor send every global through global_added before activation
       is checked. */
    wl_display_roundtrip(display);
    if (!activation) {
        fprintf(stderr, "xdg_activation_token: the compositor has no xdg_activation_v1\n");
        return 1;
    }
    struct xdg_activation_token_v1* t = xdg_activation_v1_get_activation_token(activation);
    xdg_activation_token_v1_add_listener(t, &token_listener, NULL);
    /* The app id must be set before commit, which asks the compositor to send the done event. */
    xdg_activation_token_v1_set_app_id(t, "org.tavolin.Tavolin");
    xdg_activation_token_v1_commit(t);
    /* Dispatches until the token arrives or the connection fails (-1), so a lost connection ends
       the wait instead of blocking forever. */
    while (!token[0] && wl_display_dispatch(display) != -1) {
    }
    if (!token[0]) {
        fprintf(stderr, "xdg_activation_token: no token came\n");
        return 1;
    }
    printf("%s\n", token);
    xdg_activation_token_v1_destroy(t);
    xdg_activation_v1_destroy(activation);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}

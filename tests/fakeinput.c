/* fakeinput: drives KDE's compositor's seat through its org_kde_kwin_fake_input protocol, as a
 * remote-input program does. kwin grants the protocol only to executables that a desktop entry
 * names with X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input.
 * Reads commands from stdin, one a line, and answers each with "ok" once the compositor has
 * taken it:
 *   move X Y          the pointer to X, Y (absolute, in the layout's pixels)
 *   press BUTTON      press and release the evdev button BUTTON (272 left, 273 right, 274 middle)
 *   double BUTTON     two presses in a row
 *   chord CODE...     press the evdev keys in order and release them in reverse
 *   sync              nothing, only the answer
 * The protocol's table is written out here, as far as version 4 (Debian 12 ships no XML). */
#include <wayland-client.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const struct wl_interface *nullTypes[] = {NULL, NULL, NULL};

static const struct wl_message fakeInputRequests[] = {
        {"authenticate", "ss", nullTypes},  {"pointer_motion", "ff", nullTypes},
        {"button", "uu", nullTypes},        {"axis", "uf", nullTypes},
        {"touch_down", "2uff", nullTypes},  {"touch_motion", "2uff", nullTypes},
        {"touch_up", "2u", nullTypes},      {"touch_cancel", "2", nullTypes},
        {"touch_frame", "2", nullTypes},    {"pointer_motion_absolute", "3ff", nullTypes},
        {"keyboard_key", "4uu", nullTypes},
};
static const struct wl_interface fakeInputInterface
        = {"org_kde_kwin_fake_input", 4, 11, fakeInputRequests, 0, NULL};

enum { Authenticate = 0, Button = 2, PointerMotionAbsolute = 9, KeyboardKey = 10 };

static struct wl_proxy *fakeInput;

static void global(void *data, struct wl_registry *registry, uint32_t name, const char *interface,
                   uint32_t version)
{
    (void)data;
    if (strcmp(interface, fakeInputInterface.name) == 0 && version >= 4)
        fakeInput = wl_registry_bind(registry, name, &fakeInputInterface, 4);
}

static void globalRemove(void *data, struct wl_registry *registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registryListener = {global, globalRemove};

static void press(unsigned button)
{
    wl_proxy_marshal(fakeInput, Button, button, 1);
    wl_proxy_marshal(fakeInput, Button, button, 0);
}

static void chord(const char *codes)
{
    unsigned held[8];
    int count = 0, used = 0;
    while (count < 8 && sscanf(codes, "%u%n", &held[count], &used) == 1) {
        codes += used;
        wl_proxy_marshal(fakeInput, KeyboardKey, held[count], 1);
        ++count;
    }
    while (count-- > 0)
        wl_proxy_marshal(fakeInput, KeyboardKey, held[count], 0);
}

int main(void)
{
    struct wl_display *display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "fakeinput: no Wayland display\n");
        return 1;
    }
    struct wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, NULL);
    wl_display_roundtrip(display);
    if (!fakeInput) {
        fprintf(stderr,
                "fakeinput: the compositor offers no fake input (version 4) to this "
                "program\n");
        return 1;
    }
    wl_proxy_marshal(fakeInput, Authenticate, "fakeinput", "end-to-end test");
    wl_display_roundtrip(display);
    printf("ready\n");
    fflush(stdout);

    char line[128];
    while (fgets(line, sizeof line, stdin)) {
        int x, y;
        unsigned button;
        if (sscanf(line, "move %d %d", &x, &y) == 2)
            wl_proxy_marshal(fakeInput, PointerMotionAbsolute, wl_fixed_from_int(x),
                             wl_fixed_from_int(y));
        else if (sscanf(line, "press %u", &button) == 1)
            press(button);
        else if (sscanf(line, "double %u", &button) == 1) {
            press(button);
            press(button);
        } else if (strncmp(line, "chord ", 6) == 0)
            chord(line + 6);
        else if (strncmp(line, "sync", 4) != 0) {
            // Answered at once, so that the test fails there rather than at its deadline.
            fprintf(stderr, "fakeinput: unknown command: %s", line);
            printf("error\n");
            fflush(stdout);
            continue;
        }
        if (wl_display_roundtrip(display) < 0)
            return 1;
        printf("ok\n");
        fflush(stdout);
    }
    wl_display_disconnect(display);
    return 0;
}

/* virtualseat: drives a headless compositor's seat as a remote-input program does, through the
 * protocol the compositor offers:
 * - KDE's org_kde_kwin_fake_input (version 4): pointer and keys. kwin grants it only to
 *   executables that a desktop entry names with X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input.
 * - wlroots' virtual keyboard, with a virtual pointer: keys. Both stay attached until stdin
 *   ends, so that the seat offers a pointer and a keyboard to clients for the whole test; the
 *   pointer itself is driven with `swaymsg seat ... cursor`.
 * Reads commands from stdin, one a line, and answers each with "ok" once the compositor has
 * taken it, or "error":
 *   move X Y          the pointer to X, Y (absolute, in the layout's pixels; fake input only)
 *   press BUTTON      press and release the evdev button BUTTON (272 left, 273 right, 274
 *                     middle; fake input only)
 *   double BUTTON     two presses in a row (fake input only)
 *   chord CODE...     press the evdev keys in order and release them in reverse; Shift, Ctrl and
 *                     Alt among them count as modifiers for the keys after them
 *   sync              nothing, only the answer
 * The protocol tables are written out here: Debian 12 ships no XML for them. */
#define _GNU_SOURCE
#include <wayland-client.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

static const struct wl_interface *nullTypes[] = {NULL, NULL, NULL, NULL, NULL, NULL};

/* zwlr_virtual_pointer_unstable_v1, version 1 */
extern const struct wl_interface zwlr_virtual_pointer_v1_interface;
static const struct wl_interface *pointerCreateTypes[]
        = {&wl_seat_interface, &zwlr_virtual_pointer_v1_interface};
static const struct wl_message pointerManagerRequests[] = {
        {"create_virtual_pointer", "?on", pointerCreateTypes},
        {"destroy", "", nullTypes},
};
const struct wl_interface zwlr_virtual_pointer_manager_v1_interface
        = {"zwlr_virtual_pointer_manager_v1", 1, 2, pointerManagerRequests, 0, NULL};
static const struct wl_message pointerRequests[] = {
        {"motion", "uff", nullTypes},   {"motion_absolute", "uuuuu", nullTypes},
        {"button", "uuu", nullTypes},   {"axis", "uuf", nullTypes},
        {"frame", "", nullTypes},       {"axis_source", "u", nullTypes},
        {"axis_stop", "uu", nullTypes}, {"axis_discrete", "uufi", nullTypes},
        {"destroy", "", nullTypes},
};
const struct wl_interface zwlr_virtual_pointer_v1_interface
        = {"zwlr_virtual_pointer_v1", 1, 9, pointerRequests, 0, NULL};

/* virtual_keyboard_unstable_v1, version 1 */
extern const struct wl_interface zwp_virtual_keyboard_v1_interface;
static const struct wl_interface *keyboardCreateTypes[]
        = {&wl_seat_interface, &zwp_virtual_keyboard_v1_interface};
static const struct wl_message keyboardManagerRequests[] = {
        {"create_virtual_keyboard", "on", keyboardCreateTypes},
};
const struct wl_interface zwp_virtual_keyboard_manager_v1_interface
        = {"zwp_virtual_keyboard_manager_v1", 1, 1, keyboardManagerRequests, 0, NULL};
static const struct wl_message keyboardRequests[] = {
        {"keymap", "uhu", nullTypes},
        {"key", "uuu", nullTypes},
        {"modifiers", "uuuu", nullTypes},
        {"destroy", "", nullTypes},
};
const struct wl_interface zwp_virtual_keyboard_v1_interface
        = {"zwp_virtual_keyboard_v1", 1, 4, keyboardRequests, 0, NULL};

/* org_kde_kwin_fake_input, as far as version 4 */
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

enum { Authenticate = 0, Button = 2, PointerMotionAbsolute = 9, FakeKeyboardKey = 10 };

enum { KeyboardKeymap = 0, KeyboardKey = 1, KeyboardModifiers = 2 };
enum { KeyShift = 42, KeyCtrl = 29, KeyAlt = 56 };
/* The modifier bits of the keymap below: Shift, Control, Mod1 (Alt). */
enum { ShiftMask = 1, ControlMask = 4, AltMask = 8 };

static struct wl_seat *seat;
static struct wl_proxy *pointerManager;
static struct wl_proxy *keyboardManager;
static struct wl_proxy *fakeInput;
/* The virtual keyboard, where there is no fake input. */
static struct wl_proxy *keyboard;

static void global(void *data, struct wl_registry *registry, uint32_t name, const char *interface,
                   uint32_t version)
{
    (void)data;
    if (strcmp(interface, "wl_seat") == 0 && !seat)
        seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
    else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        pointerManager
                = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
    else if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        keyboardManager
                = wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
    else if (strcmp(interface, fakeInputInterface.name) == 0 && version >= 4)
        fakeInput = wl_registry_bind(registry, name, &fakeInputInterface, 4);
}

static void globalRemove(void *data, struct wl_registry *registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registryListener = {global, globalRemove};

static uint32_t now(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint32_t)(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

/* A plain US layout; the compositor hands it to the clients as the keyboard's keymap. */
static const char keymap[] = "xkb_keymap {\n"
                             "  xkb_keycodes { include \"evdev\" };\n"
                             "  xkb_types { include \"complete\" };\n"
                             "  xkb_compat { include \"complete\" };\n"
                             "  xkb_symbols { include \"pc+us+inet(evdev)\" };\n"
                             "};\n";

static uint32_t modifierMask(unsigned code)
{
    switch (code) {
    case KeyShift:
        return ShiftMask;
    case KeyCtrl:
        return ControlMask;
    case KeyAlt:
        return AltMask;
    }
    return 0;
}

static void keyEvent(unsigned code, int pressed, uint32_t mask)
{
    if (fakeInput) {
        /* kwin keeps the modifiers' state itself. */
        wl_proxy_marshal(fakeInput, FakeKeyboardKey, code, pressed);
        return;
    }
    wl_proxy_marshal(keyboard, KeyboardKey, now(), code, pressed);
    if (modifierMask(code))
        wl_proxy_marshal(keyboard, KeyboardModifiers, mask, 0, 0, 0);
}

static void chord(const char *codes)
{
    unsigned held[8];
    int count = 0, used = 0;
    uint32_t mask = 0;
    while (count < 8 && sscanf(codes, "%u%n", &held[count], &used) == 1) {
        codes += used;
        mask |= modifierMask(held[count]);
        keyEvent(held[count], 1, mask);
        ++count;
    }
    while (count-- > 0) {
        mask &= ~modifierMask(held[count]);
        keyEvent(held[count], 0, mask);
    }
}

static void press(unsigned button)
{
    wl_proxy_marshal(fakeInput, Button, button, 1);
    wl_proxy_marshal(fakeInput, Button, button, 0);
}

/* Attaches the virtual pointer and keyboard, with the keyboard's keymap. */
static int attachVirtualDevices(struct wl_display *display)
{
    if (!seat || !pointerManager || !keyboardManager) {
        fprintf(stderr,
                "virtualseat: the compositor offers no fake input, nor a virtual "
                "pointer and keyboard\n");
        return 0;
    }
    wl_proxy_marshal_constructor(pointerManager, 0, &zwlr_virtual_pointer_v1_interface, seat, NULL);
    keyboard = wl_proxy_marshal_constructor(keyboardManager, 0, &zwp_virtual_keyboard_v1_interface,
                                            seat, NULL);
    int fd = memfd_create("keymap", MFD_CLOEXEC);
    if (fd < 0 || write(fd, keymap, sizeof keymap) != (ssize_t)sizeof keymap) {
        perror("virtualseat: keymap");
        return 0;
    }
    wl_proxy_marshal(keyboard, KeyboardKeymap, 1 /* xkb_v1 */, fd, (uint32_t)sizeof keymap);
    close(fd);
    return wl_display_roundtrip(display) >= 0;
}

int main(void)
{
    struct wl_display *display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "virtualseat: no Wayland display\n");
        return 1;
    }
    struct wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, NULL);
    wl_display_roundtrip(display);
    if (fakeInput) {
        wl_proxy_marshal(fakeInput, Authenticate, "virtualseat", "end-to-end test");
        wl_display_roundtrip(display);
    } else if (!attachVirtualDevices(display)) {
        return 1;
    }
    printf("ready\n");
    fflush(stdout);

    char line[128];
    while (fgets(line, sizeof line, stdin)) {
        int x, y;
        unsigned button;
        int done = 1;
        if (strncmp(line, "chord ", 6) == 0)
            chord(line + 6);
        else if (fakeInput && sscanf(line, "move %d %d", &x, &y) == 2)
            wl_proxy_marshal(fakeInput, PointerMotionAbsolute, wl_fixed_from_int(x),
                             wl_fixed_from_int(y));
        else if (fakeInput && sscanf(line, "press %u", &button) == 1)
            press(button);
        else if (fakeInput && sscanf(line, "double %u", &button) == 1) {
            press(button);
            press(button);
        } else if (strncmp(line, "sync", 4) != 0)
            done = 0;
        if (!done) {
            // Answered at once, so that the test fails there rather than at its deadline.
            fprintf(stderr, "virtualseat: unknown command here: %s", line);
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

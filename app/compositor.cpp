#include "compositor.h"

#include <QtGlobal>

#include <wayland-client.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

void global(void *data, wl_registry *, uint32_t, const char *interface, uint32_t)
{
    if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0)
        *static_cast<bool *>(data) = true;
}

void globalRemove(void *, wl_registry *, uint32_t) { }

const wl_registry_listener registryListener = {global, globalRemove};

void done(void *data, wl_callback *, uint32_t)
{
    *static_cast<bool *>(data) = true;
}

const wl_callback_listener doneListener = {done};

// A compositor answers its registry in well under a millisecond; one that is stopped or hung
// would hold the start for ever.
constexpr std::chrono::milliseconds AnswerTime(1000);

// Reads and dispatches the compositor's events until answered holds or AnswerTime has passed,
// as wl_display_roundtrip does without its deadline. False when the compositor did not answer.
bool dispatchUntil(wl_display *display, const bool &answered)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + AnswerTime;
    while (!answered) {
        while (wl_display_prepare_read(display) != 0) {
            if (wl_display_dispatch_pending(display) < 0)
                return false;
            if (answered)
                return true;
        }
        wl_display_flush(display);
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd fd{wl_display_get_fd(display), POLLIN, 0};
        if (left.count() <= 0 || poll(&fd, 1, int(left.count())) <= 0) {
            wl_display_cancel_read(display);
            return false;
        }
        if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0)
            return false;
    }
    return true;
}

} // namespace

bool waylandCompositorDrawsTitleBars()
{
    // libwayland connects through WAYLAND_SOCKET first, whatever name it is given, and unsets
    // it: the question would leave Qt without the connection it was handed.
    if (!qEnvironmentVariableIsEmpty("WAYLAND_SOCKET"))
        return false;
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        return false;
    bool decorates = false;
    bool answered = false;
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &decorates);
    wl_callback *sync = wl_display_sync(display);
    wl_callback_add_listener(sync, &doneListener, &answered);
    if (!dispatchUntil(display, answered)) {
        std::fprintf(stderr, "varnelo: the Wayland compositor did not answer within %lld ms\n",
                     static_cast<long long>(AnswerTime.count()));
        decorates = false;
    }
    wl_callback_destroy(sync);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return decorates;
}

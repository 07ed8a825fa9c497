/*
 * Finds a named program's top-level window on an X display and decides whether it has been
 * painted. waitForPaintedWindow polls viewableWindows, which keeps the root's viewable children
 * whose windowTitle matches, and tests each with drawn until one passes or the limit runs out.
 */
#include "xwindows.h"

#include <X11/Xutil.h>

#include <set>
#include <thread>

std::string windowTitle(Display *display, Window window)
{
    // Interned once, on the first call's display, and reused by every later call.
    static const Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    static const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char *data = nullptr;
    std::string title;
    // Asks for at most 256 32-bit units of the UTF-8 title; with 8-bit data, items counts bytes,
    // so the title is taken at its exact length.
    if (XGetWindowProperty(display, window, netWmName, 0, 256, False, utf8, &type, &format, &items,
                           &after, &data)
                == Success
        && data) {
        title.assign(reinterpret_cast<char *>(data), items);
        XFree(data);
        return title;
    }
    char *name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        title = name;
        XFree(name);
    }
    return title;
}

std::vector<Window> viewableWindows(Display *display, const std::string &title)
{
    std::vector<Window> found;
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    // Only the root's direct children are looked at; with no window manager reparenting them,
    // these are the top-level windows.
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return found;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes)
            && attributes.map_state == IsViewable && windowTitle(display, children[i]) == title)
            found.push_back(children[i]);
    }
    if (children)
        XFree(children);
    return found;
}

bool drawn(Display *display, Window window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return false;
    XImage *image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes,
                              ZPixmap);
    if (!image)
        return false;
    std::set<unsigned long> colours;
    // Stops reading pixels as soon as three colours are found, so the scan ends early for a drawn
    // window.
    for (int y = 0; y < image->height && colours.size() < 3; ++y)
        for (int x = 0; x < image->width && colours.size() < 3; ++x)
            colours.insert(XGetPixel(image, x, y));
    XDestroyImage(image);
    return colours.size() >= 3;
}

Window waitForPaintedWindow(Display *display, const std::string &title,
                            std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        for (Window window : viewableWindows(display, title)) {
            if (drawn(display, window))
                return window;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
}

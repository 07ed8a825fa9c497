/* handsocket PROGRAM [ARGS...]: starts PROGRAM as a compositor starts a client of its own: on
 * a connection already made to the compositor at $XDG_RUNTIME_DIR/$WAYLAND_DISPLAY, handed
 * down as the descriptor that WAYLAND_SOCKET names, with WAYLAND_DISPLAY unset. */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    const char *runtime = getenv("XDG_RUNTIME_DIR");
    const char *display = getenv("WAYLAND_DISPLAY");
    if (argc < 2 || !runtime || !display) {
        fputs("usage: handsocket PROGRAM [ARGS...], with XDG_RUNTIME_DIR and WAYLAND_DISPLAY\n",
              stderr);
        return 2;
    }
    struct sockaddr_un address = {.sun_family = AF_UNIX};
    if (snprintf(address.sun_path, sizeof address.sun_path, "%s/%s", runtime, display)
        >= (int)sizeof address.sun_path) {
        fputs("handsocket: socket path too long\n", stderr);
        return 2;
    }
    /* Without SOCK_CLOEXEC: the descriptor is for the program exec'd below. */
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || connect(fd, (struct sockaddr *)&address, sizeof address) != 0) {
        perror("handsocket: connect");
        return 2;
    }
    char number[16];
    snprintf(number, sizeof number, "%d", fd);
    setenv("WAYLAND_SOCKET", number, 1);
    unsetenv("WAYLAND_DISPLAY");
    execvp(argv[1], argv + 1);
    perror("handsocket: exec");
    return 127;
}

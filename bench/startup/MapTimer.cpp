// Times a program from its start to the moment its first top-level window is
// mapped on the X server in DISPLAY, then ends it. Prints the milliseconds.
//
//   map_timer PROGRAM [ARGUMENT...]
//
// The timer asks the server for the map events of the root window's children
// before it starts the program, so no window can map unseen.
#include <X11/Xlib.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: map_timer PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    Display* X = XOpenDisplay(nullptr);
    if (!X) {
        std::fprintf(stderr, "map_timer: cannot open the display\n");
        return 1;
    }
    XSelectInput(X, DefaultRootWindow(X), SubstructureNotifyMask);
    XSync(X, False);

    const auto Start = std::chrono::steady_clock::now();
    const pid_t Child = fork();
    if (Child < 0) {
        std::perror("map_timer: fork");
        return 1;
    }
    if (Child == 0) {
        execvp(argv[1], argv + 1);
        std::perror("map_timer: exec");
        _exit(127);
    }
    for (;;) {
        XEvent Event;
        XNextEvent(X, &Event);
        if (Event.type == MapNotify && Event.xmap.event == DefaultRootWindow(X))
            break;
    }
    const double Milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
    std::printf("%.2f\n", Milliseconds);
    kill(Child, SIGTERM);
    int ExitStatus = 0;  // not "Status": Xlib defines that as a macro
    waitpid(Child, &ExitStatus, 0);
    XCloseDisplay(X);
    return 0;
}

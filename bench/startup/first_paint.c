/* Starts a program and prints the seconds until its first yellow pixels are on the screen: the
   start-up of a browser up to the painted page, for a page with large yellow text. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

static int HasYellow(XImage* image, int width, int height) {
    for (int y = 0; y < height; y += 2)
        for (int x = 0; x < width; x += 2) {
            const unsigned long p = XGetPixel(image, x, y);
            if (((p >> 16) & 255) > 240 && ((p >> 8) & 255) > 240 && (p & 255) < 30) return 1;
        }
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: first_paint PROGRAM [ARGS...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "no display\n");
        return 2;
    }
    const int width = 700, height = 500; /* where the window opens */
    const double start = Now();
    const pid_t child = fork();
    if (child == 0) {
        if (!freopen("/dev/null", "w", stdout)) _exit(127);
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    double found = -1;
    while (Now() - start < 20) {
        XImage* image =
            XGetImage(display, DefaultRootWindow(display), 0, 0, width, height, AllPlanes, ZPixmap);
        if (image) {
            const int yellow = HasYellow(image, width, height);
            XDestroyImage(image);
            if (yellow) {
                found = Now() - start;
                break;
            }
        }
        usleep(2000);
    }
    printf("%.3f\n", found);
    kill(child, SIGTERM);
    waitpid(child, NULL, 0);
    XCloseDisplay(display);
    return found < 0;
}

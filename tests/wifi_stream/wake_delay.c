/* Preloaded into the sound cycles' child programs: every wake-up of a libpulse main loop is followed by a pause
 * of 2 ms in the thread that woke it. Nothing changes but the timing: a thread that works on a connection without
 * the main loop's lock (while the loop's own thread runs) is caught at it far more often (Qt Multimedia's output in
 * test_sound_cycles: 13 of 64 programs aborted with the pause, none of 48 without it). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>
#include <unistd.h>

struct pa_mainloop;

void pa_mainloop_wakeup(struct pa_mainloop *loop)
{
    static void (*wakeup)(struct pa_mainloop *);
    if (!wakeup) {
        /* libpulse may come in later and privately (a plug-in's dependency): look in it by name. */
        void *library = dlopen("libpulse.so.0", RTLD_NOLOAD | RTLD_LAZY);
        *(void **)&wakeup = dlsym(library ? library : RTLD_NEXT, "pa_mainloop_wakeup");
        if (!wakeup)
            return;
    }
    wakeup(loop);
    usleep(2000);
}

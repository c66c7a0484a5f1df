// Qt 5.15's offscreen platform plug-in never frees its screen objects, so a
// bare QApplication already shows 368 bytes as leaked. The sanitizer runtime
// reads these hooks (they do nothing in other builds): whole allocation stacks,
// so that the suppression can see the plug-in, and the suppression itself.
extern "C" const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libqoffscreen\n";
}

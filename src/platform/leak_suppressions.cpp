// Mesa, X11, SDL and D-Bus keep allocations for the life of the process; LeakSanitizer would
// report them at exit in sanitizer builds. Our own code is still checked.
//
// An object library, not part of an archive: the sanitizer runtime only looks this function up,
// so a linker would never pull it out of an archive, and every program that opens a window or an
// audio device links it directly.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libGLX_mesa\nleak:swrast_dri\nleak:libLLVM\nleak:libX11\nleak:libSDL2\n"
           "leak:libdbus\nleak:libEGL_mesa\nleak:libgallium\n";
}
#endif

#pragma once

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>
#endif

namespace qvtest
{
// JUCE installs its X error handler only in a standalone application; a plug-in relies on its
// host's. Without one, Xlib ends the process at the first error, and JUCE's window hints raise
// BadAtom on a bare X server with no window manager (Xvfb). The test programs stand in for the
// host: errors are ignored, as JUCE's own handler ignores them. Call it before JUCE's initialiser.
inline void ignoreXErrors()
{
   #if JUCE_LINUX || JUCE_BSD
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);

    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
        if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            set ([] (void*, void*) { return 0; });
   #endif
}
} // namespace qvtest

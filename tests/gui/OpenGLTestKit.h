#pragma once

#include <JuceHeader.h>

#include <string>

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>
 #include <link.h>
#endif

#if defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define QV_LEAK_CHECKED 1
 #endif
#elif defined(__SANITIZE_ADDRESS__)
 #define QV_LEAK_CHECKED 1
#endif

#if QV_LEAK_CHECKED
 #include <sanitizer/lsan_interface.h>
#endif

// For the tests that bring up an OpenGL context in a real window (the overlays, the editor's
// closing transition), under the leak check of the sanitizer build.
namespace qvtest
{
// JUCE 7's X11 OpenGL context never frees the visual info it asks Xlib for when it is made (a
// few hundred bytes per context); what is allocated while a test attaches one is not counted
// as a leak.
template <typename Attach>
void attaching (Attach&& attach)
{
   #if QV_LEAK_CHECKED
    __lsan_disable();
    attach();
    __lsan_enable();
   #else
    attach();
   #endif
}

// Mesa's driver keeps some state in its own globals and is unloaded at exit; kept loaded, the
// leak check still sees what those globals hold.
inline void keepOpenGLDriversLoaded()
{
   #if JUCE_LINUX || JUCE_BSD
    dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void*)
    {
        const std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";

        for (auto part : { "/dri/", "libGLX", "libglapi", "libLLVM", "libgallium" })
            if (name.find (part) != std::string::npos)
                dlopen (name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);

        return 0;
    }, nullptr);
   #endif
}
} // namespace qvtest

// Races that ThreadSanitizer sees inside Mesa's OpenGL driver, between the driver's own threads
// (its fences and scene locks): the driver is not built for the sanitizer, so its
// synchronisation is only partly visible. Only frames of the driver itself are matched.
extern "C" const char* __tsan_default_suppressions() {
  return "race:swrast_dri.so\n"
         "race:libgallium\n";
}

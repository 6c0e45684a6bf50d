// Points LeakSanitizer at the suppressions of third-party leaks; LSAN_OPTIONS still overrides.
extern "C" const char* __lsan_default_options() { return "suppressions=" VELMARCH_LSAN_SUPPRESSIONS; }

// The program's entry after the C runtime has started.
#pragma once
#include <cstdint>
#include <string>

namespace hal::audio {
enum class SinkChoice;
}
namespace hal::gpu {
enum class Backend : int32_t;
}

int VelmarchMain(int argc, char** argv);

// The graphics device of a run: the command line's word (null when it names none) before the
// settings' choice (a SettingsGraphicsDevice) before the run's own default, the OpenGL device in
// a window and the reference device without one. False when the word is neither "gl" nor
// "reference".
bool ChooseGpuBackend(const char* commandLine, int32_t setting, bool window, hal::gpu::Backend* out);

// A window that takes the OpenGL device by its own default (neither the command line nor the
// settings name a device) takes the reference device instead when the OpenGL renderer is a
// software one (`renderer`, asked only then, gives its GL_RENDERER string). The reason for the
// run's start-up line.
std::string SettleGpuBackend(const char* commandLine, int32_t setting, bool window, std::string (*renderer)(),
                             hal::gpu::Backend* backend);

// The sound output of a run: the command line's word ("sdl" or "null"; null when it names none)
// before the run's own default, the SDL device in a window and the null sink without one. False
// when the word is neither.
bool ChooseAudioSink(const char* commandLine, bool window, hal::audio::SinkChoice* out);

// Says why an option's output file is not written: not a regular file (kNotARegularFile), or the
// system's reason.
void LogOutputRefusal(const char* option, const char* path, int error);

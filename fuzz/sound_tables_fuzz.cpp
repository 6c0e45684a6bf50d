// Arbitrary bytes as setbl.tbl, voice.csv and soundefx.csv: the three loaders read them into
// the front end's record, then a few plays of the entries go to a recording engine.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "game/sound_tables.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "sound/sound_front_end.h"
#include "support/fake_csound.h"
#include "table/script_text.h"
#include "writers/ccsv_writer.h"

namespace {

struct World {
  fuzz::FileWorld files{"velmarch_sound_tables_fuzz"};
  std::unique_ptr<ScrOperatorBase> scripts = std::make_unique<ScrOperatorBase>();
  std::unique_ptr<SoundFrontEnd> frontEnd{new SoundFrontEnd()};
  FakeCSound engine;
  World() {
    const std::string root = files.scratch.path();
    PathStateSetAllFolders(GetPathState(), root.c_str());
    scripts->Init();
    (root + "/").copy(scripts->dataRoot, sizeof scripts->dataRoot - 1);
    for (const char* folder : {"/text", "/script"}) std::filesystem::create_directory(root + folder);
    const std::string numbers = "#include \"script/n.scp\"\r\n";
    const std::string defines = "#define VN_A 7\r\n#define SE_A 12\r\n";
    files.scratch.Write("script/inccc.scp", reinterpret_cast<const uint8_t*>(numbers.data()), numbers.size());
    files.scratch.Write("script/inccc2.scp", reinterpret_cast<const uint8_t*>(numbers.data()), numbers.size());
    files.scratch.Write("script/n.scp", reinterpret_cast<const uint8_t*>(defines.data()), defines.size());
  }
  ~World() { scripts->Shutdown(); }
};

World& GetWorld() {
  static World world;
  return world;
}

fuzz::Bytes Sized(const fuzz::Bytes& part) {
  fuzz::Bytes out = {static_cast<uint8_t>(part.size() & 0xFF), static_cast<uint8_t>(part.size() >> 8)};
  return fuzz::Join(out, part);
}

fuzz::Seeds MakeSeeds() {
  const std::string se = "#include \"script/n.scp\"\r\nSE_A a.b.c 0 80 2 0 3 1 10 1\r\n3000 x 0\r\n-1 y 0\r\n5 short\r\n";
  const fuzz::Bytes setbl(se.begin(), se.end());
  const fuzz::Bytes voice = ccsv::Plain(ccsv::FromRows({{"// n"}, {"VN_A", "v.opus", "0", "100", "0", "1", "VN_A", "1"}, {""}}));
  const fuzz::Bytes env = ccsv::Plain(ccsv::FromRows({{"3", "/", "1", "2"}, {"-4", "1"}, {"31"}}));
  return {{"tables", fuzz::Join(fuzz::Join(Sized(setbl), Sized(voice)), env)}};
}

// The next part of the input: a two-byte length, then that many bytes (as many as there are).
fuzz::Bytes TakePart(const uint8_t*& data, size_t& size, bool last) {
  size_t length = size;
  if (!last) {
    length = size >= 2 ? (data[0] | static_cast<size_t>(data[1]) << 8) : 0;
    const size_t head = size >= 2 ? 2 : size;
    data += head;
    size -= head;
    if (length > size) length = size;
  }
  fuzz::Bytes part(data, data + length);
  data += length;
  size -= length;
  return part;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  MemInit();
  GetWorld();
  fuzz::WriteSeeds(*argc, *argv, MakeSeeds());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& w = GetWorld();
  const fuzz::Bytes setbl = TakePart(data, size, false);
  const fuzz::Bytes voice = TakePart(data, size, false);
  const fuzz::Bytes env = TakePart(data, size, true);
  w.files.scratch.Write("text/setbl.tbl", setbl.data(), setbl.size());
  w.files.scratch.Write("text/voice.tbb", voice.data(), voice.size());
  w.files.scratch.Write("text/soundefx.tbb", env.data(), env.size());
  SoundFrontEnd* f = w.frontEnd.get();
  ResetSoundFrontEnd(f, &w.engine, GetPathState());
  const std::string path = w.files.scratch.path() + "/text/setbl.tbl";
  LoadSETable(f, w.scripts.get(), path.c_str());
  LoadVoiceTable(f, w.scripts.get());
  LoadSoundEnvTable(f, w.scripts.get());
  for (int32_t n : {0, 5, 12, 2999}) PlaySE2D(f, n, 100, false, 0x55, false, -1, nullptr);
  for (int32_t n : {0, 7, 10000}) PlaySEAt(f, n, f->listenerPosition, 100, false, 0x55, false, 1.0f, true, -1, nullptr);
  UpdateSEFades(f, 1.0f);
  w.engine.Clear();
  return 0;
}

#include "game/key_anime_commands.h"

#include "game/key_animes.h"
#include "libmisc/syslock.h"
#include "model/node_anim.h"
#include "script/script_machine.h"

const uint8_t* KeyAnimeCreate(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                              ScriptThread*, ScriptArg* args, ScriptTarget*) {
  const int32_t key = ScriptArgInt(args[0]);
  const int32_t capacity = ScriptArgInt(args[1]);
  SysLock* lock = LockKeyAnimePool();
  CreateKeyAnime(key);
  // A refused create goes on with whatever object already has the key.
  if (ScrKeyAnime* object = FirstKeyAnime(key); object && object->trackCount > 0 && object->tracks) {
    CKeyTrack& track = object->tracks[0];
    const int32_t wanted = capacity <= 8 ? 8 : (capacity + 7) / 8 * 8;
    if (wanted > track.capacity) track.Reserve(capacity, true);
  }
  run->keptValue = key;
  run->keptPointer = FindKeyAnime(key);
  SysLockLeave(lock);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* KeyAnimeSet(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                           ScriptThread*, ScriptArg* args, ScriptTarget*) {
  // keptPointer only says that the create found a track: another thread, the over-limit path or
  // a clear of the whole pool may have freed that object since, so the track is found again by
  // its key under the lock.
  if (!run->keptPointer) return ScriptFinish(done, run, nextPc);
  KeyBuild key;
  KeyBuildInit(&key);
  KeyBuildSetValue(&key, ScriptArgFloat(args[1]), ScriptArgFloat(args[2]), ScriptArgFloat(args[3]),
                   ScriptArgFloat(args[4]));
  key.intangent = Vec4{ScriptArgFloat(args[5]), ScriptArgFloat(args[6]), ScriptArgFloat(args[7]),
                       ScriptArgFloat(args[8])};
  key.outtangent = Vec4{ScriptArgFloat(args[9]), ScriptArgFloat(args[10]), ScriptArgFloat(args[11]),
                        ScriptArgFloat(args[12])};
  KeyBuildSetMode(&key, kKeyHermite);
  SysLock* lock = LockKeyAnimePool();
  CKeyTrack* track = FindKeyAnime(run->keptValue);
  if (track) track->InsertKey(ScriptArgInt(args[0]), &key);
  run->keptPointer = track;
  SysLockLeave(lock);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* KeyAnimeRelease(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                               ScriptThread*, ScriptArg* args, ScriptTarget*) {
  SysLock* lock = LockKeyAnimePool();
  if (ScrKeyAnime* object = FirstKeyAnime(ScriptArgInt(args[0]))) {
    ClearKeyAnimes(object);
    RemoveKeyAnime(object);
  }
  SysLockLeave(lock);
  return ScriptFinish(done, run, nextPc);
}

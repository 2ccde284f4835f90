// room_capture SPEECH_DIR OUT.wav [TALKER.wav]: makes murend's bundled capture,
// the living-room scene kBundledRoom of RoomScene.h (the circular array under
// a television, its two loudspeakers playing speech, a talker 2 m away, room
// noise; 24 s of far end only, near end only and double talk). Channels 0 to
// 3 are the microphones, 4 and 5 the loudspeaker references. TALKER.wav, when
// named, gets microphone 0's talker image alone (one channel, on the
// capture's scale), so that a run's talker level can be scored against what
// the talker really brings to the microphone. SPEECH_DIR holds the speech the
// scene plays (the build renders it with espeak-ng). The same speech makes
// the same files.
#include <cstdio>
#include <string>

#include "RoomScene.h"
#include "toolargs/ToolArgs.h"
#include "toolargs/ToolFiles.h"

int main(int argc, char** argv) {
  static const char kUsage[] = "usage: room_capture SPEECH_DIR OUT.wav [TALKER.wav]\n";
  if (!toolargs::StartTool("room_capture")) return 1;
  if (const int status = toolargs::PositionalOnly(argc, argv, kUsage, 2, 3); status >= 0) return status;
  roomscene::Speech speech;
  if (!roomscene::LoadSpeech(argv[1], &speech, "room_capture")) {
    std::fprintf(stderr, "room_capture: no speech under %s\n", argv[1]);
    return 1;
  }
  roomscene::Scene scene;
  roomscene::MakeScene(roomscene::Rooms()[roomscene::kBundledRoom], speech, &scene);
  return roomscene::WriteCapture(scene, argv[2], argc == 4 ? argv[3] : "", "room_capture") ? 0 : 1;
}

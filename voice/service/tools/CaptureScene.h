// The scene of the bundled test capture, shared by the tool that makes it and
// the tool that scores a run on it: a 4-microphone circular array on the
// television, its two loudspeakers below it, one talker across the room.
#pragma once

namespace scene {
constexpr int kRate = 16000;
constexpr double kSeconds = 10.0;
constexpr double kSoundSpeed = 343.0;  // m/s

// Room (m) and its walls' pressure reflection factor.
constexpr double kRoom[3] = {5.0, 4.0, 2.8};
constexpr double kWallReflection = 0.7;

// Array centre; microphone i at 90 i degrees on a circle of this radius (m),
// microphone 0 towards +x.
constexpr double kArray[3] = {2.5, 0.3, 1.0};
constexpr double kRadius = 0.035;
// Loudspeakers of reference channels 0 and 1.
constexpr double kSpeaker[2][3] = {{2.1, 0.25, 0.8}, {2.9, 0.25, 0.8}};
// Talker: 2.2 m from the array at azimuth 60 degrees (from microphone 0
// towards microphone 1), 0.3 m above the array plane.
constexpr double kTalkerAzimuthDeg = 60.0;
constexpr double kTalkerDistance = 2.2;
constexpr double kTalkerHeight = 0.3;

// The loudspeakers play all the time; the talker speaks in these intervals
// (s). Echo alone: the rest, of which the score uses the windows below (the
// first second is left to the echo canceller to converge).
constexpr double kTalk[2][2] = {{3.5, 6.0}, {7.5, 9.5}};
constexpr double kEchoOnly[2][2] = {{1.0, 3.5}, {6.0, 7.5}};
}  // namespace scene

// The two secure-video-path cases: the first passes, the second (kept for
// an AV1 playback check that does nothing yet) fails.
#pragma once

int UTSvpTestCase1(char* scratch);
int UTSvpTestCase2(char* scratch);

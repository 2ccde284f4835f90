// The graphics unit tests: each prints its banner, makes its calls and
// passes (the library's results are not judged here).
#pragma once

int UTGalTest_Init(char* scratch);
int UTGalTest_OsdSplit(char* scratch);
int UTGalTest_Finalize(char* scratch);
int UTGalTest_Zlink_Init(char* scratch);
int UTGalTest_Zlink_PanelOn(char* scratch);
int UTGalTest_Zlink_PanelOff(char* scratch);
int UTGalTest_Zlink_Finalize(char* scratch);

#include "JwInit.h"

#include "AnaSynWin.h"
#include "SmoothTables.h"

void JwInit() {
  static BYTE JwNeedSetting = 0;
  if (JwNeedSetting) return;
  Init_WinBuf();
  InitMyMath();
  // Asked for only to fill every fading and rising table.
  (void)GetFadingTable(480);
  JwNeedSetting = 1;
}

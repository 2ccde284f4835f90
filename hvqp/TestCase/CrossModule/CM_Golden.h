// Golden data: unpack the shipped archive again (restore) or replace single
// golden tables with the last run's dumps (overwrite), remembered per case in
// the overwrite mask file.
#pragma once

#include "CM_DataModel.h"

// 0; 1 when the archive could not be unpacked or restored whole (the
// overwrite marks are kept). Holds the home's lock (CM_Lock_Home) throughout.
int Restore_Local_Golden();
// 0; 1 when the operator's choice is not recognised or another session held
// the home's lock (CM_Lock_Home) past its bound. Each mark is read again and
// written under that lock.
int Overwrite_Local_Golden(MODULE_TYPE m);

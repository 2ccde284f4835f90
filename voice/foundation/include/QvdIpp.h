// The vector primitives of the foundation library, all families.
#pragma once
#include "ipp_types.h"
#include "QvdIppFill.h"

#pragma once
// (being written)
#include "ipp_types.h"

// A header of the upper layer.
#pragma once
#include "low/a.h"
#include "../low/a.h"
#include "stray/c.h"

// A header of the lower layer that reaches up.
#pragma once
#include "high/b.h"

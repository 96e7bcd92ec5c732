// A record format that reaches up into the layer above it.
#pragma once
#include "tape/io/pipe.h"

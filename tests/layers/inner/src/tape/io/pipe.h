// The layer above, using the one below as it may.
#pragma once
#include "tape/format/record.h"

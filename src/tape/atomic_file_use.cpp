// zob-tape replaces its files (labels, indexes, markers, skip lists) the way
// zob does; it links on its own, so the routines are compiled in here.
#include "util/atomic_file.cpp"  // NOLINT(bugprone-suspicious-include)

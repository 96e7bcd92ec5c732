# A tree that breaks each rule of the layers once: low declares a use of
# high, which is above it; high climbs out of its folder and includes a
# folder it does not use; other is no layer at all.
set(ZOB_LAYERS low high)
set(ZOB_USES_low high)
set(ZOB_USES_high low)

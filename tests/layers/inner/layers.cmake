# zob-tape's inner layers: tape/format is below tape/io and declares no use
# of it, so its header that reaches up into tape/io breaks the order; a file
# left in the outer folder tape belongs to no layer.
set(ZOB_LAYERS tape/format tape/io)
set(ZOB_USES_tape/format )
set(ZOB_USES_tape/io tape/format)

// A file left in the outer folder.
#pragma once

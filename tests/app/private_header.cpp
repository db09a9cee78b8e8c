// Compiled with the player's include directories and one of the library's private headers,
// which the build must not find: the public group headers are found, the private one is not.
#include "zizededu.h"
#include PRIVATE_HEADER

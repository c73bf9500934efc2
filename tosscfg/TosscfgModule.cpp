// The module Tosscfg.so: the echo-area reader as a loadable library.
#include "clsEchoNames.h"

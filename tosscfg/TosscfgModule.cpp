// The module Tosscfg.so: serves "Tosscfg.clsEchoNames" and registers itself.
#include "ComServer.h"
#include "clsEchoNames.h"

VLR_COM_LIBRARY({
    {"clsEchoNames", [] { return std::make_unique<clsEchoNames>(); }},
})

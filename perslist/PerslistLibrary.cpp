// The entry points of the address-book library.
#include "ComServer.h"
#include "clsAddress.h"
#include "clsMD5.h"

VLR_COM_LIBRARY({
    {"clsAddress", [] { return std::make_unique<clsAddress>(); }},
    {"clsMD5", [] { return std::make_unique<clsMD5>(); }},
})

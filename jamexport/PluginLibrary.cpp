// The entry points of one plug-in library; JAMEXPORT_PHONE picks the phone build.
#include "ComServer.h"
#include "clsPlugin.h"

namespace {
#ifdef JAMEXPORT_PHONE
constexpr jamexport::Build kBuild = jamexport::Build::Phone;
#else
constexpr jamexport::Build kBuild = jamexport::Build::Palm;
#endif
const void *self() { return reinterpret_cast<const void *>(&self); }
} // namespace

VLR_COM_LIBRARY({
    {"clsPlugin", [] { return std::make_unique<jamexport::clsPlugin>(kBuild, com::server::LibraryPath(self())); }},
})

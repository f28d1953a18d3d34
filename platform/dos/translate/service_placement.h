// Where each call of a platform service goes: a service is put in line
// where it is called once, where every argument is a constant, or always
// when it is one instruction; otherwise the call goes to one shared copy.
#ifndef VELDRAN_PLATFORM_DOS_TRANSLATE_SERVICE_PLACEMENT_H
#define VELDRAN_PLATFORM_DOS_TRANSLATE_SERVICE_PLACEMENT_H

#include <stddef.h>

#include <map>
#include <string>
#include <vector>

#include "platform/dos/translate/msp430_assembly.h"

// One call's placement: in line, with each argument a register or the
// constant loaded for it (whose loads then go), or to the shared copy.
struct service_placement {
    bool in_line = false;
    std::vector<std::string> arguments;
    std::vector<size_t> folded_loads;  // indices in the file's code
};

// calls: how often each service is called, in every file.
service_placement place_service_call(const source_file& file, size_t index,
                                     const std::map<std::string, int>& calls);

#endif

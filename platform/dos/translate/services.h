// The platform services (platform/dos/services.asm) as the translator sees
// them, and where each call's copy goes.  Each service is a nasm macro with
// one parameter per argument, a register or a constant.  A service is put
// in line where it is called once, where every argument is a constant, or
// always when it is one instruction; otherwise the call goes to one shared
// copy.  A service keeps BX (r10) and SP and may change every other
// register and the flags.
#ifndef VELDRAN_PLATFORM_DOS_TRANSLATE_SERVICES_H
#define VELDRAN_PLATFORM_DOS_TRANSLATE_SERVICES_H

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/translate/msp430_assembly.h"

struct service_argument {
    int msp430;
    bool byte;
};

struct platform_service {
    const char* symbol;
    const char* macro;
    std::vector<service_argument> arguments;
    bool returns;
    bool always_in_line;
};

extern const std::vector<platform_service> platform_services;

const platform_service* service_named(const std::string& symbol);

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

// The shared copy of a service, a label and the macro with its registers.
std::string shared_copy_of(const platform_service& service);

#endif

// The platform services (platform/dos/services.asm) as the translator sees
// them.  Each service is a nasm macro with one parameter per argument, a
// register or a constant.  A service keeps BX (r10) and SP and may change
// every other register and the flags.  Where each call's copy goes is
// service_placement.h.
#ifndef VELDRAN_PLATFORM_DOS_TRANSLATE_SERVICES_H
#define VELDRAN_PLATFORM_DOS_TRANSLATE_SERVICES_H

#include <string>
#include <vector>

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

// The 8086 register the argument arrives in.
std::string register_for(const service_argument& argument);

// The shared copy of a service, a label and the macro with its registers.
std::string shared_copy_of(const platform_service& service);

#endif

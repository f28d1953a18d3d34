// The release every target reports: veldran --version, and the tool named
// in each VGM log's tag.
#ifndef VELDRAN_PLATFORM_VERSION_H
#define VELDRAN_PLATFORM_VERSION_H

#define VELDRAN_VERSION "1.0.0"

#endif

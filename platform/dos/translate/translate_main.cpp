// translate_msp430: the build's step from clang's MSP430 assembly to the
// 8086 assembly that nasm turns into VELDRAN.COM.
//
//   translate_msp430 ENTRY OUTPUT.asm INPUT.s...
//
// On a form it does not know it writes nothing, names the file, the line
// and the reason on standard error, and exits with status 1.  A fault of
// its own (an internal check that failed) is reported as one, with the
// line it was on where it knows it, and status 3.
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>

#include "platform/dos/translate/msp430_to_8086.h"

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::cerr << "usage: translate_msp430 ENTRY OUTPUT.asm INPUT.s...\n";
        return 2;
    }
    std::vector<msp430_source> sources;
    for (int i = 3; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::cerr << "translate_msp430: cannot read " << argv[i] << "\n";
            return 1;
        }
        sources.push_back({argv[i], std::string(std::istreambuf_iterator<char>(in), {})});
    }
    translation result;
    try {
        result = translate_to_8086(sources, argv[1]);
    } catch (const std::exception& e) {
        std::cerr << "translate_msp430: a fault in the translator, not in its input: " << e.what()
                  << "; nothing was written\n";
        return 3;
    }
    if (!result.error.empty()) {
        std::cerr << "translate_msp430: " << result.error << "\n";
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out << result.nasm;
    out.close();
    if (!out) {
        std::cerr << "translate_msp430: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}

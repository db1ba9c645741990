// The build's record of a module it made (the window's, the network's): the
// module's sum as a source file of the program, so that the program opens
// only that module.
//   tandex-module-sum MODULE NAME OUT.cpp

#include <cstdio>
#include <fstream>

#include "module_check.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: tandex-module-sum MODULE NAME OUT.cpp\n");
        return 2;
    }
    const tandex::app::TModuleRead read = tandex::app::ReadModuleSum(argv[1]);
    if (!read.Fault.empty()) {
        std::fprintf(stderr, "%s: %s\n", argv[1], read.Fault.c_str());
        return 1;
    }
    std::ofstream out(argv[3], std::ios::trunc);
    out << "// Written by the build from the module it linked.\n"
        << "#include \"app/module_check.h\"\n"
        << "namespace tandex::app {\n"
        << "const TModuleSum " << argv[2] << "{" << read.Sum.LoadBytes << "u, " << read.Sum.Crc << "u};\n"
        << "}\n";
    return out.good() ? 0 : 1;
}

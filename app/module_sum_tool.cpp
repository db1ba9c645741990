// The build's record of the window module it made: the module's sum as a
// source file of the program, so that the program opens only that module.
//   tandex-module-sum MODULE OUT.cpp

#include <cstdio>
#include <fstream>

#include "module_check.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tandex-module-sum MODULE OUT.cpp\n");
        return 2;
    }
    const tandex::app::TModuleRead read = tandex::app::ReadModuleSum(argv[1]);
    if (!read.Fault.empty()) {
        std::fprintf(stderr, "%s: %s\n", argv[1], read.Fault.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::trunc);
    out << "// Written by the build from the window module it linked.\n"
        << "#include \"app/module_check.h\"\n"
        << "namespace tandex::app {\n"
        << "const TModuleSum kBuiltWindowModule{" << read.Sum.LoadBytes << "u, " << read.Sum.Crc << "u};\n"
        << "}\n";
    return out.good() ? 0 : 1;
}

#pragma once

// The core library's interface: what the program and its modules call of
// the libraries that need no window. The core libraries are compiled with
// everything hidden; a declaration marked with this is exported by the
// core library, and every other stays inside it, its calls bound within.
// A class marked with it brings its members, its virtual table and its type
// along; an inline routine whose static must be one in a process is marked
// too, so that the modules share the core library's copy.
#define TANDEX_CORE_API __attribute__((visibility("default")))

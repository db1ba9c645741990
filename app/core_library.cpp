// The core library is its archives, linked whole (app/CMakeLists.txt): the
// libraries that need no window. A shared library needs one source of its
// own; this is it.

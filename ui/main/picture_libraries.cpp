/*
 * Opens each picture library the first time its accessor is called and hands out a table of its
 * routines along with the reason it is missing. Each accessor keeps one function-local static
 * table built by a lambda, so the lookup runs at most once per process and every later call
 * returns the same table. Each LibraryRoutine pairs a symbol name with the table field it belongs
 * to.
 */
#include "ui/main/picture_libraries.h"

#include "config/shared_library.h"

namespace tandex::ui {

using config::LibraryRoutine;
using config::OpenSharedLibrary;

const TTiffLibrary& TiffLibrary() {
    // A function-local static is initialised exactly once, even when first callers race, so the
    // lambda and its library lookup run a single time.
    static const TTiffLibrary library = [] {
        TTiffLibrary l;
        l.Why = OpenSharedLibrary(
            "libtiff.so.6", "TIFF",
            {LibraryRoutine("TIFFOpen", l.Open), LibraryRoutine("TIFFClose", l.Close),
             LibraryRoutine("TIFFGetField", l.GetField),
             LibraryRoutine("TIFFReadRGBAImageOriented", l.ReadRGBAImageOriented)});
        return l;
    }();
    return library;
}

const TWmfLibrary& WmfLibrary() {
    static const TWmfLibrary library = [] {
        TWmfLibrary l;
        // The player's routines come from libwmflite, which libwmf brings.
        l.Why = OpenSharedLibrary(
            "libwmf-0.2.so.7", "WMF",
            {LibraryRoutine("wmf_api_create", l.ApiCreate),
             LibraryRoutine("wmf_api_destroy", l.ApiDestroy),
             LibraryRoutine("wmf_mem_open", l.MemOpen), LibraryRoutine("wmf_scan", l.Scan),
             LibraryRoutine("wmf_display_size", l.DisplaySize),
             LibraryRoutine("wmf_stream_create", l.StreamCreate),
             LibraryRoutine("wmf_stream_destroy", l.StreamDestroy),
             LibraryRoutine("wmf_play", l.Play),
             LibraryRoutine("wmf_svg_function", l.SvgFunction)});
        return l;
    }();
    return library;
}

const TEmfLibrary& EmfLibrary() {
    static const TEmfLibrary library = [] {
        TEmfLibrary l;
        // One routine is enough here; the library turns a whole EMF picture into SVG in that
        // single call.
        l.Why = OpenSharedLibrary("libemf2svg.so.1", "EMF", {LibraryRoutine("emf2svg", l.ToSvg)});
        return l;
    }();
    return library;
}

}  // namespace tandex::ui

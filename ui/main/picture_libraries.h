#pragma once
// libtiff (with its own codecs: JPEG, WebP, JBIG, Lerc, libdeflate), libwmf
// and libemf2svg are opened on the first picture of their kind: the window
// starts without them. Each table is opened once per process; a library
// that cannot be opened leaves its table empty with the reason, and only
// pictures of its kind fail, saying why.

#include <QString>

// After Qt's headers: libwmf's define names that Qt's use.
#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>
#include <tiffio.h>

namespace tandex::ui {

struct TTiffLibrary {
    decltype(&TIFFOpen) Open = nullptr;
    decltype(&TIFFClose) Close = nullptr;
    decltype(&TIFFGetField) GetField = nullptr;
    decltype(&TIFFReadRGBAImageOriented) ReadRGBAImageOriented = nullptr;
    // Empty once opened; else why the library is missing.
    QString Why;
};

struct TWmfLibrary {
    decltype(&wmf_api_create) ApiCreate = nullptr;
    decltype(&wmf_api_destroy) ApiDestroy = nullptr;
    decltype(&wmf_mem_open) MemOpen = nullptr;
    decltype(&wmf_scan) Scan = nullptr;
    decltype(&wmf_display_size) DisplaySize = nullptr;
    decltype(&wmf_stream_create) StreamCreate = nullptr;
    decltype(&wmf_stream_destroy) StreamDestroy = nullptr;
    decltype(&wmf_play) Play = nullptr;
    decltype(&wmf_svg_function) SvgFunction = nullptr;
    QString Why;
};

struct TEmfLibrary {
    decltype(&emf2svg) ToSvg = nullptr;
    QString Why;
};

const TTiffLibrary& TiffLibrary();
const TWmfLibrary& WmfLibrary();
const TEmfLibrary& EmfLibrary();

}  // namespace tandex::ui

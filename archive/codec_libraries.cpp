// The codec libraries opened by name on first use (codec_libraries.h).

#include "archive/codec_libraries.h"

#include <dlfcn.h>

#include <initializer_list>
#include <utility>

namespace tandex::archive {

namespace {

// One routine of a library: its name and where its address goes.
struct Routine {
    const char* name;
    void** address;
};

template <typename F>
Routine routine(const char* name, F& pointer) {
    return {name, reinterpret_cast<void**>(&pointer)};
}

// Opens the library and takes every routine, or none: the reason comes back
// as "The <what> library cannot be loaded (<the loader's words>)". The
// library stays open for the rest of the process.
QString open(const char* file, const char* what, std::initializer_list<Routine> routines) {
    const auto refused = [what](const char* why) {
        return QStringLiteral("The %1 library cannot be loaded (%2)")
            .arg(QLatin1String(what), QString::fromLocal8Bit(why ? why : "unknown reason"));
    };
    void* handle = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return refused(::dlerror());
    for (const Routine& r : routines) {
        ::dlerror();
        *r.address = ::dlsym(handle, r.name);
        if (!*r.address) {
            const QString why = refused(::dlerror());
            for (const Routine& taken : routines) *taken.address = nullptr;
            ::dlclose(handle);
            return why;
        }
    }
    return {};
}

}  // namespace

const TBZip2Library& BZip2Library() {
    static const TBZip2Library library = [] {
        TBZip2Library l;
        l.Why = open(kBZip2LibraryFile, "bzip2",
                     {routine("BZ2_bzCompressInit", l.CompressInit), routine("BZ2_bzCompress", l.Compress),
                      routine("BZ2_bzCompressEnd", l.CompressEnd),
                      routine("BZ2_bzDecompressInit", l.DecompressInit),
                      routine("BZ2_bzDecompress", l.Decompress),
                      routine("BZ2_bzDecompressEnd", l.DecompressEnd)});
        return l;
    }();
    return library;
}

const TLzmaLibrary& LzmaLibrary() {
    static const TLzmaLibrary library = [] {
        TLzmaLibrary l;
        l.Why = open(kLzmaLibraryFile, "LZMA",
                     {routine("lzma_raw_decoder", l.RawDecoder), routine("lzma_code", l.Code),
                      routine("lzma_end", l.End)});
        return l;
    }();
    return library;
}

const TWavPackLibrary& WavPackLibrary() {
    static const TWavPackLibrary library = [] {
        TWavPackLibrary l;
        l.Why = open(kWavPackLibraryFile, "WavPack",
                     {routine("WavpackOpenFileInputEx64", l.OpenFileInputEx64),
                      routine("WavpackCloseFile", l.CloseFile),
                      routine("WavpackGetWrapperBytes", l.GetWrapperBytes),
                      routine("WavpackGetWrapperData", l.GetWrapperData),
                      routine("WavpackFreeWrapper", l.FreeWrapper),
                      routine("WavpackGetNumChannels", l.GetNumChannels),
                      routine("WavpackGetBytesPerSample", l.GetBytesPerSample),
                      routine("WavpackUnpackSamples", l.UnpackSamples)});
        return l;
    }();
    return library;
}

}  // namespace tandex::archive

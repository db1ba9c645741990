// The codec libraries opened by name on first use (codec_libraries.h).

#include "archive/codec_libraries.h"

#include "config/shared_library.h"

namespace tandex::archive {

using config::LibraryRoutine;
using config::OpenSharedLibrary;

// The function-local static is built once per process, on the first call, with thread-safe
// initialization. The lambda opens the library and binds the six bzip2 routines, and Why keeps
// OpenSharedLibrary's answer. Callers test Why before using any pointer.
const TBZip2Library& BZip2Library() {
    static const TBZip2Library library = [] {
        TBZip2Library l;
        l.Why = OpenSharedLibrary(kBZip2LibraryFile, "bzip2",
                                  {LibraryRoutine("BZ2_bzCompressInit", l.CompressInit),
                                   LibraryRoutine("BZ2_bzCompress", l.Compress),
                                   LibraryRoutine("BZ2_bzCompressEnd", l.CompressEnd),
                                   LibraryRoutine("BZ2_bzDecompressInit", l.DecompressInit),
                                   LibraryRoutine("BZ2_bzDecompress", l.Decompress),
                                   LibraryRoutine("BZ2_bzDecompressEnd", l.DecompressEnd)});
        return l;
    }();
    return library;
}

// The same once-per-process table, holding only the three liblzma routines that raw LZMA1 decoding
// needs.
const TLzmaLibrary& LzmaLibrary() {
    static const TLzmaLibrary library = [] {
        TLzmaLibrary l;
        l.Why = OpenSharedLibrary(
            kLzmaLibraryFile, "LZMA",
            {LibraryRoutine("lzma_raw_decoder", l.RawDecoder), LibraryRoutine("lzma_code", l.Code),
             LibraryRoutine("lzma_end", l.End)});
        return l;
    }();
    return library;
}

// The same once-per-process table for the eight WavPack routines used to unpack a wrapped wave
// file.
const TWavPackLibrary& WavPackLibrary() {
    static const TWavPackLibrary library = [] {
        TWavPackLibrary l;
        l.Why = OpenSharedLibrary(kWavPackLibraryFile, "WavPack",
                                  {LibraryRoutine("WavpackOpenFileInputEx64", l.OpenFileInputEx64),
                                   LibraryRoutine("WavpackCloseFile", l.CloseFile),
                                   LibraryRoutine("WavpackGetWrapperBytes", l.GetWrapperBytes),
                                   LibraryRoutine("WavpackGetWrapperData", l.GetWrapperData),
                                   LibraryRoutine("WavpackFreeWrapper", l.FreeWrapper),
                                   LibraryRoutine("WavpackGetNumChannels", l.GetNumChannels),
                                   LibraryRoutine("WavpackGetBytesPerSample", l.GetBytesPerSample),
                                   LibraryRoutine("WavpackUnpackSamples", l.UnpackSamples)});
        return l;
    }();
    return library;
}

}  // namespace tandex::archive

#pragma once
// bzip2, liblzma and WavPack are opened on their first use: a run that
// never meets a compressed entry of theirs (every comparison of plain files)
// neither loads nor binds them. Each table is opened once per process; a
// library that cannot be opened, or lacks a routine, leaves its table empty
// with the reason, and only the work that needs that library fails, saying
// why.

#include <bzlib.h>
#include <lzma.h>
#include <wavpack/wavpack.h>

#include <QString>

namespace tandex::archive {

struct TBZip2Library {
    decltype(&BZ2_bzCompressInit) CompressInit = nullptr;
    decltype(&BZ2_bzCompress) Compress = nullptr;
    decltype(&BZ2_bzCompressEnd) CompressEnd = nullptr;
    decltype(&BZ2_bzDecompressInit) DecompressInit = nullptr;
    decltype(&BZ2_bzDecompress) Decompress = nullptr;
    decltype(&BZ2_bzDecompressEnd) DecompressEnd = nullptr;
    // Empty once opened; else why the library is missing.
    QString Why;
};

struct TLzmaLibrary {
    decltype(&lzma_raw_decoder) RawDecoder = nullptr;
    decltype(&lzma_code) Code = nullptr;
    decltype(&lzma_end) End = nullptr;
    QString Why;
};

struct TWavPackLibrary {
    decltype(&WavpackOpenFileInputEx64) OpenFileInputEx64 = nullptr;
    decltype(&WavpackCloseFile) CloseFile = nullptr;
    decltype(&WavpackGetWrapperBytes) GetWrapperBytes = nullptr;
    decltype(&WavpackGetWrapperData) GetWrapperData = nullptr;
    decltype(&WavpackFreeWrapper) FreeWrapper = nullptr;
    decltype(&WavpackGetNumChannels) GetNumChannels = nullptr;
    decltype(&WavpackGetBytesPerSample) GetBytesPerSample = nullptr;
    decltype(&WavpackUnpackSamples) UnpackSamples = nullptr;
    QString Why;
};

// The file names the libraries are opened by (their sonames).
inline constexpr const char* kBZip2LibraryFile = "libbz2.so.1.0";
inline constexpr const char* kLzmaLibraryFile = "liblzma.so.5";
inline constexpr const char* kWavPackLibraryFile = "libwavpack.so.1";

const TBZip2Library& BZip2Library();
const TLzmaLibrary& LzmaLibrary();
const TWavPackLibrary& WavPackLibrary();

}  // namespace tandex::archive

/*
 * Holds the library's table of codes and texts and builds each exception's message from it. The
 * fixed-text classes look up their own Code_, and the formatted ones fill the placeholders of
 * their table text with their arguments. The stream and engine classes take free text. ArcMessage
 * finds a code by binary search, so the table must stay in ascending code order and fill its
 * declared size exactly: a missing entry would leave a zero-code record at the end, out of order.
 * ClassifyException turns any caught exception back into an error class and code for the failure
 * event.
 */
#include "archive/archive_errors.h"

#include <algorithm>
#include <array>

namespace tandex::archive {

namespace {

// Kept sorted by code: ArcMessage searches it by halves.
constexpr std::array<ArcStrRec, 67> kMessages{{
    {1, "Cannot extract file - newer version required"},
    {2, "Cannot extract file - unsupported compression method"},
    {3, "Cannot extract file - no extraction support provided"},
    {4, "Cannot extract file - invalid password"},
    {5, "Cannot insert file - no insertion support provided"},
    {6, "Invalid Reduce Factor"},
    {7, "Cannot insert file - duplicates stored name"},
    {8, "Cannot insert file - unsupported compression method"},
    {9, "Process aborted by user"},
    {10, "Archive is busy - cannot process new requests"},
    {11, "Spanned archives must be opened as file streams"},
    {12, "Cannot update an existing spanned disk set"},
    {13, "Cannot make a self-extracting spanned disk set"},
    {14, "Stream write error"},
    {15, "Directory does not exist"},
    {16, "Cannot inflate block"},
    {17, "Invalid Stream"},
    {18, "Error truncating Zip File"},
    {19, "Failed CRC Check"},
    {20, "Stub must be an executable"},
    {21, "File not found"},
    {22, "Invalid Local File Header entry"},
    {23, "Archive does not exist - Filename is blank"},
    {24, "Invalid file - not a PKZip file"},
    {25, "Error reading archive"},
    {26, "Invalid archive item index"},
    {27, "Invalid archive size threshold"},
    {28, "Unhandled Archive Type"},
    {29, "Spanning not supported by this Archive type"},
    {40, "BBS: request to read too many bytes [%d]"},
    {41, "BBS: New position is outside the buffer"},
    {42, "BBS: Invalid Origin value"},
    {43, "BBS: request to write too many bytes [%d]"},
    {50, "Cannot load cabinet.dll"},
    {51, "FCI cannot open file"},
    {52, "FCI cannot read file"},
    {53, "FCI cannot write file"},
    {54, "FCI close file error"},
    {55, "FCI file seek error"},
    {56, "FCI file delete error"},
    {57, "FCI cannot add file"},
    {58, "FCI cannot create context"},
    {59, "FCI cannot flush cabinet"},
    {60, "FCI cannot flush folder"},
    {61, "FDI cannot enumerate files"},
    {62, "FDI cannot create context"},
    {63, "Invalid cab file template"},
    {64, "Invalid file - not a cabinet file"},
    {80, "TArcSlidingWindowStream.Write: Not at end of stream"},
    {81, "TArcSlidingWindowStream.bsWriteChunk: seek failed"},
    {82, "TArcSlidingWindowStream.bsWriteChunk: write failed"},
    {83, "TArcSlidingWindowStream.Seek: invalid origin"},
    {84, "TArcSlidingWindowStream.Seek: invalid new position"},
    {100, "VMS: request to read too many bytes [%d]"},
    {101, "VMS: invalid origin %d, should be 0, 1, 2"},
    {102, "VMS: Cannot open swap file %s"},
    {103, "VMS: Failed to seek in swap file %s"},
    {104, "VMS: Failed to read %d bytes from swap file %s"},
    {105, "VMS: Failed to write %d bytes to swap file %s"},
    {106, "VMS: request to write too many bytes [%d]"},
    {200, "Invalid Gzip"},
    {201, "Bad CRC"},
    {202, "Bad File Size"},
    {220, "Invalid Tar"},
    {221, "File name too long"},
    {222, "Symbolic link path too long"},
    {223, "Unsupported Operation"},
}};

// Fills the placeholders of a table text in order: each "%d" or "%s" takes
// the next argument. The texts hold no other "%".
QString formatMessage(int32_t code, std::initializer_list<QString> args) {
    // An unknown code gives an empty pattern and so an empty result, whatever the arguments.
    const QString pattern = ArcMessage(code);
    QString out;
    auto next = args.begin();
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        // A placeholder is replaced only while arguments remain. One left without an argument is
        // copied as written, and surplus arguments are ignored. Example: code 104 with {"512",
        // "swap"} gives "VMS: Failed to read 512 bytes from swap file swap".
        if (pattern[i] == u'%' && i + 1 < pattern.size() &&
            (pattern[i + 1] == u'd' || pattern[i + 1] == u's') && next != args.end()) {
            out += *next++;
            // Skips the placeholder's letter, which the argument has replaced.
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

QString num(int64_t n) {
    return QString::number(n);
}

}  // namespace

// utf8_ is built from the member message_, declared before it, not from the moved-from argument.
// It keeps a UTF-8 copy alive as long as the exception, so what() can hand out its pointer.
Exception::Exception(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}

// The code is 0 when none is given, as for messages without a table entry.
EArcException::EArcException(QString message, int32_t errorCode)
    : Exception(std::move(message)), errorCode_(errorCode) {}

// Exposes, read-only, the same array that ArcMessage searches.
std::span<const ArcStrRec> ArcMessageTable() {
    return kMessages;
}

QString ArcMessage(int32_t code) {
    // lower_bound finds the first record whose code is not below the one asked for. For a code
    // missing from the table, such as 30, that is the record for 40, which the check below
    // rejects.
    auto it = std::lower_bound(kMessages.begin(), kMessages.end(), code,
                               [](const ArcStrRec& r, int32_t c) { return r.Code < c; });
    if (it == kMessages.end() || it->Code != code) return {};
    // The table texts are plain ASCII, read as Latin-1.
    return QString::fromLatin1(it->Message);
}

// Each fixed-text class's default constructor takes the table text of its own Code_ and passes the
// same code on, so class and code agree. A Code_ absent from the table would give an empty
// message.
#define TANDEX_ARC_ERROR_DEF(Name, Parent) \
    Name::Name() : Parent(ArcMessage(Code_), Code_) {}

TANDEX_ARC_ERROR_DEF(EArcZipVersion, EArcZipException)
TANDEX_ARC_ERROR_DEF(EArcZipInvalidMethod, EArcZipException)
TANDEX_ARC_ERROR_DEF(EArcZipNoExtraction, EArcZipException)
TANDEX_ARC_ERROR_DEF(EArcZipInvalidPassword, EArcZipException)
TANDEX_ARC_ERROR_DEF(EArcZipNoInsertion, EArcZipException)
TANDEX_ARC_ERROR_DEF(EArcZipInvalidFactor, EArcZipException)
TANDEX_ARC_ERROR_DEF(EArcUserAbort, EArcException)
TANDEX_ARC_ERROR_DEF(EArcZipBadSpanStream, EArcZipException)
TANDEX_ARC_ERROR_DEF(EArcZipSpanOverwrite, EArcZipException)
TANDEX_ARC_ERROR_DEF(EArcNoSuchDirectory, EArcException)
TANDEX_ARC_ERROR_DEF(EArcBadStream, EArcException)
TANDEX_ARC_ERROR_DEF(EArcZipBadCRC, EArcZipException)
TANDEX_ARC_ERROR_DEF(EArcFileNotFound, EArcException)
TANDEX_ARC_ERROR_DEF(EArcZipInvalidLFH, EArcZipException)
TANDEX_ARC_ERROR_DEF(EArcNoArchive, EArcException)
TANDEX_ARC_ERROR_DEF(EArcZipInvalid, EArcZipException)
TANDEX_ARC_ERROR_DEF(EArcReadError, EArcZipException)
TANDEX_ARC_ERROR_DEF(EArcUnhandledType, EArcException)
TANDEX_ARC_ERROR_DEF(EArcSpanningNotSupported, EArcException)
TANDEX_ARC_ERROR_DEF(EArcBBSSeekOutsideBuffer, EArcZipException)
TANDEX_ARC_ERROR_DEF(EArcBBSInvalidOrigin, EArcZipException)
TANDEX_ARC_ERROR_DEF(EArcNoCabinetDll, EArcCabException)
TANDEX_ARC_ERROR_DEF(EArcGzipInvalid, EArcGzipException)
TANDEX_ARC_ERROR_DEF(EArcGzipBadCRC, EArcGzipException)
TANDEX_ARC_ERROR_DEF(EArcGzipBadFileSize, EArcGzipException)
TANDEX_ARC_ERROR_DEF(EArcTarInvalid, EArcTarException)
TANDEX_ARC_ERROR_DEF(EArcTarBadFileName, EArcTarException)
TANDEX_ARC_ERROR_DEF(EArcTarBadOp, EArcTarException)

#undef TANDEX_ARC_ERROR_DEF

EArcBBSReadTooManyBytes::EArcBBSReadTooManyBytes(int64_t count)
    : EArcZipException(formatMessage(Code_, {num(count)}), Code_) {}

// The origin fills the "%d" of code 101's text; the "0, 1, 2" after it holds no placeholder and
// stays. Origin 7 gives "VMS: invalid origin 7, should be 0, 1, 2".
EArcVMSInvalidOrigin::EArcVMSInvalidOrigin(int origin)
    : EArcZipException(formatMessage(Code_, {num(origin)}), Code_) {}

EArcVMSErrorOpenSwap::EArcVMSErrorOpenSwap(const QString& swapFileName)
    : EArcZipException(formatMessage(Code_, {swapFileName}), Code_) {}

EArcVMSSeekFail::EArcVMSSeekFail(const QString& swapFileName)
    : EArcZipException(formatMessage(Code_, {swapFileName}), Code_) {}

// The count and then the name, in the order of the text's "%d" and "%s".
EArcVMSReadFail::EArcVMSReadFail(int64_t count, const QString& swapFileName)
    : EArcZipException(formatMessage(Code_, {num(count), swapFileName}), Code_) {}

EArcVMSWriteFail::EArcVMSWriteFail(int64_t count, const QString& swapFileName)
    : EArcZipException(formatMessage(Code_, {num(count), swapFileName}), Code_) {}

// Derives from Exception, not EArcException, so it has no code and ClassifyException reports it as
// ecOther.
EArcAbortProgress::EArcAbortProgress() : Exception(QStringLiteral("Process aborted by user")) {}

// Not a failure: it only stops a run that produced all that was asked for,
// so it carries no text.
EArcPartSizedInflate::EArcPartSizedInflate() : Exception(QString()) {}

// The internal classes carry only the bare cause.
EArcInternalInflateError::EArcInternalInflateError(const QString& cause) : Exception(cause) {}

EArcInternalDeflateError::EArcInternalDeflateError(const QString& cause) : Exception(cause) {}

// Example: cause "bad code" gives "Archive inflate error, possibly a corrupted compressed stream.
// (Internal cause: bad code)".
EArcInflateError::EArcInflateError(const QString& cause)
    : Exception(QStringLiteral("Archive inflate error, possibly a corrupted compressed stream. "
                               "(Internal cause: ") +
                cause + u')') {}

EArcDeflateError::EArcDeflateError(const QString& cause)
    : Exception(QStringLiteral("Archive deflate error. (Internal cause: ") + cause + u')') {}

// A null pointer gives ecOther with code 0.
ArcErrorInfo ClassifyException(std::exception_ptr error) {
    if (!error) return {ecOther, 0};
    try {
        // The rethrow lets the catch clauses test the exception's dynamic type. EArcException
        // comes first and covers every format group. The four stream classes are siblings under
        // StreamError, so a bare StreamError, an engine Exception or a foreign exception falls
        // through to ecOther with code 0.
        std::rethrow_exception(error);
    } catch (const EArcException& e) {
        return {ecArchive, e.ErrorCode()};
    } catch (const StreamIoError& e) {
        return {ecInOutError, e.ErrorCode()};
    } catch (const StreamFilerError&) {
        // A filer error's own code is not passed on; it reports 0.
        return {ecFilerError, 0};
    } catch (const FileOpenError& e) {
        return {ecFileOpenError, e.ErrorCode()};
    } catch (const FileCreateError& e) {
        return {ecFileCreateError, e.ErrorCode()};
    } catch (...) {
        return {ecOther, 0};
    }
}

}  // namespace tandex::archive

#pragma once
// Folder pair lists: a text file that names several folder pairs, one per
// instruction line, each with its own masks and subfolder switch, and ten
// variables "%0".."%9" that the file and the window's Params memo define.
//
//   // daily pairs
//   %1=/srv
//   %1/src/*.pas;*.inc -*.bak /copy/src +s
//
// Blank lines and everything from "//" on are ignored; so a value holding
// "//" (an FTP location) can only come from the memo. The memo wins over a
// definition of the same variable in the file. The loader needs no widget:
// the folder window shows what it returns.

#include <QString>
#include <QStringList>

#include <array>

namespace tandex::jobs {

inline constexpr int kPairListMaxInstructions = 128;
inline constexpr int kPairListVariables = 10;
// A value may name another variable; a line needing more replacements
// than this refers to itself and would never end.
inline constexpr int kPairListMaxReplacements = 1000;

// A loaded list: the variables, the expanded instruction lines and where
// the pairs have got to.
struct TPairList {
    // "%" digit "=" value, or empty.
    std::array<QString, kPairListVariables> Variables;
    // File line number, ":" and the expanded line.
    QStringList Instructions;
    int Next = 0;
    // A token of a pair read so far is an FTP location.
    bool UsesFtp = false;
    // The error that stopped the loading (shown as error level 1); empty
    // when the list loaded.
    QString Error;
    // Variables of the file that the memo overrode, as warning texts.
    QStringList Warnings;

    bool Loaded() const { return Error.isEmpty(); }
};

// One pair: roots normalised, masks as ";" lists. Empty roots end the
// pairs: none left, or the instruction was invalid (Error says why).
struct TFolderPair {
    int Line = 0;
    QString LeftRoot, RightRoot, IncludeMasks, ExcludeMasks;
    bool Subfolders = false;
    QString Error;
};

// Reads fileName through the access layer (any location, any text
// encoding its reader detects) and the memo's comma text. On an error the
// list holds no instruction, unless a read error cut the file short: the
// lines read before it stay.
TPairList LoadPairList(const QString& fileName, const QString& paramsCommaText);

// Cuts the next blank-separated token off text. A token with a double
// quote before its first blank runs to the next quote (both go).
QString NextToken(QString& text);

// Parses the next instruction of list.
TFolderPair NextPair(TPairList& list);

}  // namespace tandex::jobs

// What a reply's lines and a FEAT list say. Read where no socket is, so
// kept in the core library: the network module and the program share them.

#include "access/ftp_reply.h"

namespace tandex::access {

QStringList TFtpReply::innerLines() const {
    QStringList inner;
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        QString line = lines[i];
        qsizetype n = 0;
        while (n < line.size() && line[n].isSpace()) ++n;
        inner += line.mid(n);
    }
    return inner;
}

bool FZFtpHasFeature(const QStringList& features, const QString& name) {
    for (const QString& f : features) {
        const QString word = f.section(QLatin1Char(' '), 0, 0);
        if (word.compare(name, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

}  // namespace tandex::access

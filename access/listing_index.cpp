#include "access/listing_index.h"

#include <algorithm>

namespace tandex::access {

QString FZListingKey(const QString& name, bool ignoreCase) {
    if (!ignoreCase) return name;
    // Most names have nothing to lower: they are shared, not copied.
    const QChar* const begin = name.constData();
    const QChar* const end = begin + name.size();
    const QChar* first = std::find_if(begin, end, [](QChar c) { return c.toLower() != c; });
    if (first == end) return name;
    QString key = name;
    for (auto it = key.begin() + (first - begin); it != key.end(); ++it)
        *it = it->toLower();
    return key;
}

TFZDDirIndex::TFZDDirIndex(const TFZDDir& listing, bool ignoreCase) : ignoreCase_(ignoreCase) {
    const int count =
        int(std::min<size_t>(size_t(std::max(listing.Count, 0)), listing.Items.size()));
    positions_.reserve(count);
    // Backwards, so that of names that match the first is kept: the one a
    // scan from the top finds.
    for (int i = count - 1; i >= 0; --i)
        positions_.insert(FZListingKey(listing.Items[size_t(i)].Name, ignoreCase), i);
    keyed_ = count;
}

int TFZDDirIndex::Find(const QString& name) const {
    return positions_.value(FZListingKey(name, ignoreCase_), -1);
}

}  // namespace tandex::access

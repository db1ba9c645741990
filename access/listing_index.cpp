/*
 * Indexes a listing's names so each look-up costs a hash probe instead of a scan. FZListingKey
 * gives the form names are matched in; the constructor keeps the first item of each key, plus the
 * first item of each exact name that differs from its key's first item; Find tries the key's item
 * and falls back to that exact-name table.
 */
#include "access/listing_index.h"

#include <algorithm>

namespace tandex::access {

QString FZListingKey(const QString& name, bool ignoreCase) {
    if (!ignoreCase) return name;
    // Most names have nothing to lower: they are shared, not copied.
    const QChar* const begin = name.constData();
    const QChar* const end = begin + name.size();
    // Copies only when some code unit lowers, starting at it: for "abcD" the copy changes only
    // index 3.
    const QChar* first = std::find_if(begin, end, [](QChar c) { return c.toLower() != c; });
    if (first == end) return name;
    QString key = name;
    for (auto it = key.begin() + (first - begin); it != key.end(); ++it)
        *it = it->toLower();
    return key;
}

TFZDDirIndex::TFZDDirIndex(const TFZDDir& listing, bool ignoreCase) : ignoreCase_(ignoreCase) {
    // Count is clamped to 0 through Items.size(), so no index passes the items.
    const int count =
        int(std::min<size_t>(size_t(std::max(listing.Count, 0)), listing.Items.size()));
    first_.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString& name = listing.Items[size_t(i)].Name;
        QString key = FZListingKey(name, ignoreCase);
        const auto found = first_.find(key);
        if (found == first_.end())
            first_.emplace(std::move(key), i);
        else if (listing.Items[size_t(found->second)].Name != name)
            shadowed_.emplace(name, i);
    }
    keyed_ = count;
}

int TFZDDirIndex::Find(const TFZDDir& listing, const QString& name) const {
    const auto first = first_.find(FZListingKey(name, ignoreCase_));
    const int i = first == first_.end() ? -1 : first->second;
    if (i < 0 || size_t(i) >= listing.Items.size() || listing.Items[size_t(i)].Name == name)
        return i;
    const auto shadowed = shadowed_.find(name);
    // A name no item has exactly gets the key's first item.
    return shadowed == shadowed_.end() ? i : shadowed->second;
}

}  // namespace tandex::access

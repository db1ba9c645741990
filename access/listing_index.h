#pragma once
// The items of one remote or archive folder listing by name, for callers
// that look up many names in the same listing: a folder comparison asks
// for every left file on an archive, FTP or cloud right side. Made once a
// listing, it answers each name at the same cost however long the listing
// is, and gives the item a scan from the top would find.
//
// Where names ignore case, a name still leads to an item that has it
// exactly, as a member of an archive does: "README" and "readme" of one
// folder are two files, and each is compared with its own. Only a name no
// item has exactly leads to the first item that matches it in lower case.

#include "access/access_types.h"

#include <QHashFunctions>  // std::hash of QString
#include <QString>

#include <unordered_map>


namespace tandex::access {

// The form in which a listed name and a wanted one are matched: the name
// itself, or, where names ignore case, lower case per code unit, so that
// lengths never change. Every look-up by name in a listing goes through it.
QString FZListingKey(const QString& name, bool ignoreCase);

class TFZDDirIndex {
public:
    TFZDDirIndex() = default;
    // The first Count items of listing; the index belongs to that listing
    // as it stands, and says nothing once its items change.
    TFZDDirIndex(const TFZDDir& listing, bool ignoreCase);

    // The position of the valid item of listing (the one the index was
    // made of) that name leads to, -1 when none.
    int Find(const TFZDDir& listing, const QString& name) const;
    bool IgnoreCase() const { return ignoreCase_; }
    // The names it keyed when it was made: its whole cost of work.
    int NamesKeyed() const { return keyed_; }

private:
    // The first item of each key; where names ignore case, also the first
    // item of each exact name that a key's first item does not have
    // (rare: names that differ in case alone).
    // Standard maps, not QHash: one grows inside a noexcept call, where
    // memory that runs out while a large listing is indexed would end the
    // program rather than the run.
    std::unordered_map<QString, int> first_;
    std::unordered_map<QString, int> shadowed_;
    bool ignoreCase_ = false;
    int keyed_ = 0;
};

}  // namespace tandex::access

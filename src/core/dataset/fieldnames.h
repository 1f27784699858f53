#pragma once

#include <QHash>
#include <QString>
#include <QStringView>

#include <vector>

namespace jex {

// The field names of a dataset, found without regard to case: a name and the
// name a field was defined with are the same when their QString::toLower()
// are. Lookups by name run for nearly every value a section reads or writes,
// so the usual names (plain ASCII) sit lower-cased side by side in one
// buffer, with a table of their hashes, and are found without allocating or
// touching memory elsewhere; a name with other characters goes through
// QString::toLower() and a hash of its own.
class FieldNameIndex
{
public:
    void clear();
    // False, and nothing added, when a name equal to this one is there.
    bool insert(const QString &name, int index);
    // The index given with the equal name; -1 if there is none.
    int find(QStringView name) const;

private:
    struct Slot
    {
        quint32 hash = 0;
        int index = -1; // -1: empty
    };
    struct Span
    {
        qsizetype start = 0;
        qsizetype length = -1; // -1: not an ASCII name
    };

    int findAscii(const char16_t *chars, qsizetype length, quint32 hash) const;
    int findOther(const QString &lowered) const;
    size_t freeSlot(quint32 hash) const;
    void place(quint32 hash, int index);

    std::vector<Slot> m_slots;    // open addressing, a power of two in size
    std::vector<char16_t> m_chars; // the ASCII names, lower-cased, one after the other
    std::vector<char16_t> m_defined; // the same names as defined, in the same places
    std::vector<Span> m_spans;    // by index: where the name lies in m_chars
    qsizetype m_used = 0;
    QHash<QString, int> m_other;  // toLower() of each name that is not all ASCII
};

} // namespace jex

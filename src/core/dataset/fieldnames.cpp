#include "dataset/fieldnames.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace jex {

namespace {

inline char16_t foldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

// A hash of a name that ignores the case of ASCII letters, and whether every
// character is ASCII, in one pass of four characters at a time. c | 0x20 is
// the same for a letter in either case, and for any other character it is a
// function of the character: the hash only chooses a slot, and names are
// compared in full.
bool hashIfAscii(const char16_t *chars, qsizetype length, quint32 &hash)
{
    quint64 h = 14695981039346656037ull;
    quint64 any = 0;
    qsizetype i = 0;
    for (; i + 4 <= length; i += 4) {
        quint64 four;
        std::memcpy(&four, chars + i, sizeof four);
        any |= four;
        h = (h ^ (four | 0x0020002000200020ull)) * 1099511628211ull;
    }
    for (; i < length; ++i) {
        any |= chars[i];
        h = (h ^ (quint64(chars[i]) | 0x20u)) * 1099511628211ull;
    }
    hash = quint32(h ^ (h >> 32));
    return (any & 0xff80ff80ff80ff80ull) == 0;
}

} // namespace

void FieldNameIndex::clear()
{
    m_slots.clear();
    m_chars.clear();
    m_defined.clear();
    m_spans.clear();
    m_used = 0;
    m_other.clear();
}

int FieldNameIndex::findAscii(const char16_t *chars, qsizetype length, quint32 hash) const
{
    if (m_slots.empty())
        return -1;
    const size_t mask = m_slots.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot &s = m_slots[at];
        if (s.index < 0)
            return -1;
        if (s.hash != hash)
            continue;
        const Span &span = m_spans[size_t(s.index)];
        if (span.length != length)
            continue;
        // Most names are asked for as they were defined.
        if (std::memcmp(m_defined.data() + span.start, chars, size_t(length) * sizeof(char16_t)) == 0)
            return s.index;
        const char16_t *stored = m_chars.data() + span.start;
        qsizetype i = 0;
        while (i < length && stored[i] == foldAscii(chars[i]))
            ++i;
        if (i == length)
            return s.index;
    }
}

int FieldNameIndex::findOther(const QString &lowered) const
{
    const QStringView view(lowered);
    quint32 hash = 0;
    if (hashIfAscii(view.utf16(), view.size(), hash)) {
        const int i = findAscii(view.utf16(), view.size(), hash);
        if (i >= 0)
            return i;
    }
    return m_other.value(lowered, -1);
}

int FieldNameIndex::find(QStringView name) const
{
    const char16_t *chars = name.utf16();
    quint32 hash = 0;
    if (hashIfAscii(chars, name.size(), hash)) {
        const int i = findAscii(chars, name.size(), hash);
        // A name with other characters may still lower-case to this one.
        return i >= 0 || m_other.isEmpty() ? i : m_other.value(name.toString().toLower(), -1);
    }
    return findOther(name.toString().toLower());
}

size_t FieldNameIndex::freeSlot(quint32 hash) const
{
    const size_t mask = m_slots.size() - 1;
    size_t at = hash & mask;
    while (m_slots[at].index >= 0)
        at = (at + 1) & mask;
    return at;
}

void FieldNameIndex::place(quint32 hash, int index)
{
    if (size_t(m_used + 1) * 2 > m_slots.size()) {
        const std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(std::max<size_t>(16, m_slots.size() * 2)));
        for (const Slot &s : old)
            if (s.index >= 0)
                m_slots[freeSlot(s.hash)] = s;
    }
    m_slots[freeSlot(hash)] = Slot{hash, index};
    ++m_used;
}

bool FieldNameIndex::insert(const QString &name, int index)
{
    if (index < 0 || find(QStringView(name)) >= 0)
        return false;
    if (m_spans.size() <= size_t(index))
        m_spans.resize(size_t(index) + 1);
    const char16_t *chars = QStringView(name).utf16();
    quint32 hash = 0;
    if (!hashIfAscii(chars, name.size(), hash)) {
        m_other.insert(name.toLower(), index);
        return true;
    }
    m_spans[size_t(index)] = Span{qsizetype(m_chars.size()), name.size()};
    for (qsizetype i = 0; i < name.size(); ++i) {
        m_chars.push_back(foldAscii(chars[i]));
        m_defined.push_back(chars[i]);
    }
    place(hash, index);
    return true;
}

} // namespace jex

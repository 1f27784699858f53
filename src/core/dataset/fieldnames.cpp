#include "dataset/fieldnames.h"

namespace jex {

namespace {

template<typename Char>
bool allAscii(const Char *chars, qsizetype length)
{
    for (qsizetype i = 0; i < length; ++i)
        if (char16_t(chars[i]) >= 0x80)
            return false;
    return true;
}

inline char16_t foldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

template<typename Char>
quint32 hashAscii(const Char *chars, qsizetype length)
{
    quint32 h = 2166136261u;
    for (qsizetype i = 0; i < length; ++i)
        h = (h ^ foldAscii(char16_t(chars[i]))) * 16777619u;
    return h;
}

} // namespace

void FieldNameIndex::clear()
{
    m_slots.clear();
    m_chars.clear();
    m_spans.clear();
    m_used = 0;
    m_other.clear();
}

template<typename Char>
int FieldNameIndex::findAscii(const Char *chars, qsizetype length) const
{
    if (m_slots.empty())
        return -1;
    const quint32 hash = hashAscii(chars, length);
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
        const char16_t *stored = m_chars.data() + span.start;
        qsizetype i = 0;
        while (i < length && stored[i] == foldAscii(char16_t(chars[i])))
            ++i;
        if (i == length)
            return s.index;
    }
}

int FieldNameIndex::findOther(const QString &lowered) const
{
    if (allAscii(lowered.utf16(), lowered.size())) {
        const int i = findAscii(lowered.utf16(), lowered.size());
        if (i >= 0)
            return i;
    }
    return m_other.value(lowered, -1);
}

int FieldNameIndex::find(QStringView name) const
{
    const char16_t *chars = name.utf16();
    if (allAscii(chars, name.size())) {
        const int i = findAscii(chars, name.size());
        // A name with other characters may still lower-case to this one.
        return i >= 0 || m_other.isEmpty() ? i : m_other.value(name.toString().toLower(), -1);
    }
    return findOther(name.toString().toLower());
}

int FieldNameIndex::find(QLatin1StringView name) const
{
    if (allAscii(name.data(), name.size())) {
        const int i = findAscii(reinterpret_cast<const uchar *>(name.data()), name.size());
        return i >= 0 || m_other.isEmpty() ? i : m_other.value(QString(name).toLower(), -1);
    }
    return findOther(QString(name).toLower());
}

void FieldNameIndex::grow()
{
    std::vector<Slot> old = std::move(m_slots);
    m_slots.assign(old.empty() ? 16 : old.size() * 2, Slot{});
    const size_t mask = m_slots.size() - 1;
    for (const Slot &s : old) {
        if (s.index < 0)
            continue;
        size_t at = s.hash & mask;
        while (m_slots[at].index >= 0)
            at = (at + 1) & mask;
        m_slots[at] = s;
    }
}

void FieldNameIndex::place(quint32 hash, int index)
{
    if (size_t(m_used + 1) * 2 > m_slots.size())
        grow();
    const size_t mask = m_slots.size() - 1;
    size_t at = hash & mask;
    while (m_slots[at].index >= 0)
        at = (at + 1) & mask;
    m_slots[at] = Slot{hash, index};
    ++m_used;
}

bool FieldNameIndex::insert(const QString &name, int index)
{
    if (index < 0 || find(QStringView(name)) >= 0)
        return false;
    if (m_spans.size() <= size_t(index))
        m_spans.resize(size_t(index) + 1);
    const char16_t *chars = QStringView(name).utf16();
    if (!allAscii(chars, name.size())) {
        m_other.insert(name.toLower(), index);
        return true;
    }
    m_spans[size_t(index)] = Span{qsizetype(m_chars.size()), name.size()};
    for (qsizetype i = 0; i < name.size(); ++i)
        m_chars.push_back(foldAscii(chars[i]));
    place(hashAscii(chars, name.size()), index);
    return true;
}

} // namespace jex

/*
 * Keeps an INI file as an ordered list of sections, each with an ordered list of name and value
 * pairs. setFileName fills the list through load, the other members search or change it in memory,
 * and nothing reaches the disk until UpdateFile writes the whole list out. Comments and lines
 * before the first section are not kept, so a rewritten file lacks them.
 */
#include "clsINI.h"

#include "CodePage.h"
#include "ConfigText.h"
#include "PathResolve.h"
#include "VbError.h"

#include <QSaveFile>

namespace {
bool sameName(const QString &a, const QString &b) { return ConfigText::upperEach(a) == ConfigText::upperEach(b); }
} // namespace

// The pointer goes into m_sections, so it must not be used after a section is added or removed.
clsINI::IniSection *clsINI::section(const QString &name)
{
    for (IniSection &s : m_sections)
        if (sameName(s.Name, name))
            return &s;
    return nullptr;
}

const clsINI::IniSection *clsINI::section(const QString &name) const
{
    for (const IniSection &s : m_sections)
        if (sameName(s.Name, name))
            return &s;
    return nullptr;
}

// The index is 0-based, unlike the 1-based Index of ValueName and SectionName; -1 means no match.
qsizetype clsINI::valueIndex(const IniSection &s, const QString &name)
{
    for (qsizetype i = 0; i < s.Values.size(); ++i)
        if (sameName(s.Values.at(i).Name, name))
            return i;
    return -1;
}

bool clsINI::RemoveSection(const QString &Section)
{
    for (qsizetype i = 0; i < m_sections.size(); ++i)
        if (sameName(m_sections.at(i).Name, Section)) {
            // Only the first match goes; a later section of the same name then becomes the one
            // that lookups find.
            m_sections.removeAt(i);
            return true;
        }
    return false;
}

bool clsINI::SectionExists(const QString &Section) const { return section(Section) != nullptr; }

bool clsINI::UpdateFile() const
{
    if (m_fileName.isEmpty())
        return false;
    QString text;
    for (const IniSection &s : m_sections) {
        text += QLatin1Char('[') + s.Name + QStringLiteral("]\r\n");
        for (const IniValue &v : s.Values)
            text += v.Name + QLatin1Char('=') + v.Value + QStringLiteral("\r\n");
        text += QStringLiteral("\r\n");
    }
    const QByteArray bytes = CodePage::toCp1251(text);
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // open or a short write leaves the old file as it was.
    QSaveFile f(ResolvePath(m_fileName));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw VbError(VbErr::PathFileAccess);
    return true;
}

bool clsINI::ValueExists(const QString &Section, const QString &ValueName) const
{
    const IniSection *s = section(Section);
    return s && valueIndex(*s, ValueName) >= 0;
}

QString clsINI::ValueName(const QString &Section, qint32 Index) const
{
    const IniSection *s = section(Section);
    if (!s || Index < 1 || Index > s->Values.size())
        return notFound();
    return s->Values.at(Index - 1).Name;
}

bool clsINI::RemoveValue(const QString &Section, const QString &ValueName)
{
    IniSection *s = section(Section);
    if (!s)
        return false;
    const qsizetype i = valueIndex(*s, ValueName);
    if (i < 0)
        return false;
    s->Values.removeAt(i);
    return true;
}

// Never overwrites: an existing value stays and the answer is false, whereas setValue replaces it.
// A missing section is created first.
bool clsINI::AddValue(const QString &Section, const QString &ValueName, const QString &lValue)
{
    IniSection *s = section(Section);
    if (s && valueIndex(*s, ValueName) >= 0)
        return false;
    if (!s) {
        m_sections.append(IniSection{Section, {}});
        s = &m_sections.last();
    }
    s->Values.append(IniValue{ValueName, lValue});
    return true;
}

qint32 clsINI::ValuesCount(const QString &Section) const
{
    const IniSection *s = section(Section);
    // An existing section without values gives 0, a missing one -1.
    return s ? qint32(s->Values.size()) : -1;
}

QString clsINI::Value(const QString &Section, const QString &ValueName) const
{
    const IniSection *s = section(Section);
    if (!s)
        return notFound();
    const qsizetype i = valueIndex(*s, ValueName);
    return i < 0 ? notFound() : s->Values.at(i).Value;
}

void clsINI::setValue(const QString &Section, const QString &ValueName, const QString &vData)
{
    IniSection *s = section(Section);
    if (!s) {
        m_sections.append(IniSection{Section, {IniValue{ValueName, vData}}});
        return;
    }
    const qsizetype i = valueIndex(*s, ValueName);
    if (i >= 0)
        s->Values[i].Value = vData;
    else
        s->Values.append(IniValue{ValueName, vData});
}

QString clsINI::SectionName(qint32 Index) const
{
    if (Index < 1 || Index > m_sections.size())
        return notFound();
    return m_sections.at(Index - 1).Name;
}

bool clsINI::AddSection(const QString &Section)
{
    if (section(Section))
        return false;
    m_sections.append(IniSection{Section, {}});
    return true;
}

void clsINI::setFileName(const QString &vData)
{
    m_fileName = vData;
    // Cleared before reading, so unsaved changes are dropped and a read that throws leaves the new
    // path with an empty model.
    m_sections.clear();
    if (const auto bytes = ConfigText::readConfigFile(vData))
        load(*bytes);
}

void clsINI::load(const QByteArray &bytes)
{
    // Set again after each append, because growing the list may move its elements.
    IniSection *current = nullptr;
    // A byte-order mark an editor put at the start belongs to no line.
    const QStringList lines = ConfigText::splitLines(ConfigText::ansi(ConfigText::fileText(bytes)));
    for (const QString &raw : lines) {
        QString line = ConfigText::trimBlanks(raw);
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        // The text before a comment is kept as it stands.
        if (const qsizetype semi = line.indexOf(QLatin1Char(';')); semi >= 0)
            line.truncate(semi);
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            // "[a]" has its bracket at 2 and gives "a"; "[]" has it at 1 and is skipped, leaving
            // the current section unchanged.
            if (close >= 2) {
                m_sections.append(IniSection{line.mid(1, close - 1), {}});
                current = &m_sections.last();
            }
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Splits at the first equals sign without trimming: "a=b=c" gives "a" and "b=c", while "a
        // = b" gives "a " and " b". A line with an empty name is skipped.
        if (current && eq >= 1)
            current->Values.append(IniValue{line.left(eq), line.mid(eq + 1)});
    }
}

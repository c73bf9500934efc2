#pragma once
// An INI file held in memory: loaded whole when FileName is set, queried and
// changed in memory, written back whole by UpdateFile. Section and value names
// are compared without letter case; every lookup takes the first match. A
// lookup that finds nothing answers a text of one NUL character.
#include <QString>
#include <QList>

class clsINI {
public:
    bool RemoveSection(const QString &Section);
    bool SectionExists(const QString &Section) const;
    // Writes the model to FileName, replacing the file; false when FileName is empty.
    // Throws VbError when the file cannot be written.
    bool UpdateFile() const;
    bool ValueExists(const QString &Section, const QString &ValueName) const;
    QString ValueName(const QString &Section, qint32 Index) const;
    bool RemoveValue(const QString &Section, const QString &ValueName);
    bool AddValue(const QString &Section, const QString &ValueName, const QString &lValue);
    qint32 ValuesCount(const QString &Section) const;
    QString Value(const QString &Section, const QString &ValueName) const;
    void setValue(const QString &Section, const QString &ValueName, const QString &vData);
    QString SectionName(qint32 Index) const;
    bool AddSection(const QString &Section);
    qint32 SectionsCount() const { return qint32(m_sections.size()); }
    // Stores the path, empties the model and loads the file; a missing file
    // leaves the model empty. Throws VbError when the file cannot be read.
    void setFileName(const QString &vData);
    QString FileName() const { return m_fileName; }

    // The answer of a lookup that finds nothing.
    static QString notFound() { return QString(QChar(0)); }

private:
    struct IniValue {
        QString Name;
        QString Value;
    };
    struct IniSection {
        QString Name;
        QList<IniValue> Values;
    };
    IniSection *section(const QString &name);
    const IniSection *section(const QString &name) const;
    static qsizetype valueIndex(const IniSection &s, const QString &name);
    void load(const QByteArray &bytes);

    QString m_fileName;
    QList<IniSection> m_sections;
};

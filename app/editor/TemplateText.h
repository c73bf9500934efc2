#pragma once
// A message text being built from templates. Only the parts that come from a
// template are searched for macros and markers. What a replacement puts in
// (names, dates, the origin) is never searched again, but goes when the line
// that holds it is removed; the message body is never searched nor removed.
#include <QList>
#include <QRegularExpression>
#include <QString>

class TemplateText {
public:
    enum class Kind { Template, Value, Body };

    TemplateText() = default;
    // The whole text comes from a template.
    explicit TemplateText(const QString &templateText) { append(templateText, Kind::Template); }

    void append(const QString &text, Kind kind);
    void append(const TemplateText &other);

    // Every match becomes the value, which is then kept as written. Returns
    // the number of matches.
    int replace(const QRegularExpression &pattern, const QString &value);
    // The same with a value made of parts; its template parts stay searchable.
    int replace(const QRegularExpression &pattern, const TemplateText &value);

    QString toString() const;
    bool isEmpty() const { return m_parts.isEmpty(); }
    // How much of toString() runs up to the end of the body; -1 without a body.
    qsizetype bodyEnd() const;

private:
    struct Part {
        QString text;
        Kind kind = Kind::Template;
    };
    static void add(QList<Part> &parts, const QString &text, Kind kind);
    // The text patterns see: a value is one character that "[^\n]" matches,
    // the body one that nothing matches.
    QString searchText() const;
    QList<Part> m_parts;
};

// Macro and marker patterns: matched in any letter case; "[^\n]" (the rest of
// a line) stops at the body.
QRegularExpression TemplatePattern(const QString &pattern);

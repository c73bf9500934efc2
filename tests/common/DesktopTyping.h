#pragma once
// Typing on the desktop of a reader session as a user does: keys through the
// X server by xdotool, at a pace, through the session's input method
// (ReaderLog::inDesktopSessionWith), into the program and into a bare Qt
// program of the tests' own (bare-field beside this file), and what arrives
// in each field and when. Times are the system's monotonic clock
// (std::chrono::steady_clock), the same in both processes.
#include "ReaderLog.h"
#include "TestSupport.h"

#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QProcess>
#include <QStringList>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <chrono>

namespace testsupport::desktop {

inline qint64 steadyMs()
{
    return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

// The key of a US keyboard a character is typed with, as the X keycode of its
// place (Xvfb's evdev keycodes): a Latin letter or digit, or a Cyrillic letter
// at its place on a Russian keyboard, so that the layout or the input method
// of the moment makes the letter, as when a user types. 0 for any other.
inline int keycodeOf(QChar ch)
{
    static const char *const kRows[][2] = {
        {"1234567890", ""},
        {"qwertyuiop[]", "йцукенгшщзхъ"},
        {"asdfghjkl;'", "фывапролджэ"},
        {"zxcvbnm,.", "ячсмитьбю"},
    };
    static const int kFirst[] = {10, 24, 38, 52};
    static const QHash<QChar, int> codes = [] {
        QHash<QChar, int> c;
        for (int row = 0; row < 4; ++row) {
            const QString latin = QString::fromLatin1(kRows[row][0]);
            const QString cyrillic = QString::fromUtf8(kRows[row][1]);
            for (int i = 0; i < latin.size(); ++i) {
                if (latin[i].isLetterOrNumber())
                    c.insert(latin[i], kFirst[row] + i);
                if (i < cyrillic.size())
                    c.insert(cyrillic[i], kFirst[row] + i);
            }
        }
        c.insert(QChar(0x451), 49); // ё
        c.insert(QLatin1Char(' '), 65);
        return c;
    }();
    return codes.value(ch.toLower(), 0);
}

// xdotool's key names for a text: letters and digits by their place
// (keycodeOf, Shift for a capital), accented Latin letters by the dead keys
// of the US international layout (é: dead_acute, e), ß, æ, œ and ç by the
// Compose key, other characters by their keysym.
inline QStringList keysOf(const QString &text)
{
    static const QHash<QChar, QString> kComposed = {
        {QChar(0xe9), QStringLiteral("dead_acute e")},      {QChar(0xe8), QStringLiteral("dead_grave e")},
        {QChar(0xe0), QStringLiteral("dead_grave a")},      {QChar(0xf9), QStringLiteral("dead_grave u")},
        {QChar(0xe2), QStringLiteral("dead_circumflex a")}, {QChar(0xea), QStringLiteral("dead_circumflex e")},
        {QChar(0xee), QStringLiteral("dead_circumflex i")}, {QChar(0xf4), QStringLiteral("dead_circumflex o")},
        {QChar(0xfb), QStringLiteral("dead_circumflex u")}, {QChar(0xef), QStringLiteral("dead_diaeresis i")},
        {QChar(0xeb), QStringLiteral("dead_diaeresis e")},  {QChar(0xfc), QStringLiteral("dead_diaeresis u")},
        {QChar(0xdf), QStringLiteral("Multi_key s s")},     {QChar(0xe6), QStringLiteral("Multi_key a e")},
        {QChar(0x153), QStringLiteral("Multi_key o e")},    {QChar(0xe7), QStringLiteral("Multi_key comma c")},
    };
    static const QHash<QChar, QString> kNamed = {
        {QLatin1Char('.'), QStringLiteral("period")}, {QLatin1Char(','), QStringLiteral("comma")},
        {QLatin1Char('-'), QStringLiteral("minus")},  {QLatin1Char('!'), QStringLiteral("exclam")},
        {QLatin1Char('?'), QStringLiteral("question")},
    };
    QStringList keys;
    for (const QChar ch : text) {
        if (kComposed.contains(ch)) {
            keys << kComposed.value(ch).split(QLatin1Char(' '));
        } else if (const int code = keycodeOf(ch)) {
            keys << (ch.isUpper() ? QStringLiteral("shift+%1") : QStringLiteral("%1")).arg(code);
        } else if (kNamed.contains(ch)) {
            keys << kNamed.value(ch);
        } else {
            ADD_FAILURE() << "no key for " << QString(ch).toStdString();
        }
    }
    return keys;
}

// Runs a tool of the session's input method, in its private home.
inline bool runInputMethodTool(const QString &tool, const QStringList &args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), qEnvironmentVariable("VLR_IM_HOME"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), qEnvironmentVariable("VLR_IM_CONFIG"));
    p.setProcessEnvironment(env);
    p.start(tool, args);
    // The program's loop goes on meanwhile: keys typed before still arrive.
    return p.waitForStarted(5000) && soon([&p] { return p.state() == QProcess::NotRunning; }, 15000)
           && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The user turns the session's input method (or, under Qt's compose context,
// the X layout) to Russian or back to the US layout.
inline bool switchLayout(bool russian)
{
    const QString im = ReaderLog::inputMethod();
    if (im == QLatin1String("ibus"))
        return runInputMethodTool(QStringLiteral("ibus"),
                                  {QStringLiteral("engine"), russian ? QStringLiteral("xkb:ru::rus") : QStringLiteral("xkb:us:intl:eng")});
    if (im == QLatin1String("ibus-desktop"))
        return runInputMethodTool(QStringLiteral("ibus"),
                                  {QStringLiteral("engine"), russian ? QStringLiteral("xkb:ru::rus") : QStringLiteral("xkb:us::eng")});
    if (im.startsWith(QLatin1String("fcitx5")))
        return runInputMethodTool(QStringLiteral("fcitx5-remote"),
                                  {QStringLiteral("-s"), russian ? QStringLiteral("keyboard-ru") : QStringLiteral("keyboard-us-intl")});
    return runInputMethodTool(QStringLiteral("setxkbmap"),
                              russian ? QStringList{QStringLiteral("-layout"), QStringLiteral("ru")}
                                      : QStringList{QStringLiteral("-layout"), QStringLiteral("us"), QStringLiteral("-variant"),
                                                    QStringLiteral("intl"), QStringLiteral("-option"), QString(),
                                                    QStringLiteral("-option"), QStringLiteral("compose:ralt")});
}

// xdotool typing `keys`, `delayMs` apart, to the window the desktop has
// focused; the caller's loop runs meanwhile.
class Typist {
public:
    bool start(const QStringList &keys, int delayMs)
    {
        startedAt = steadyMs();
        m_process.start(QStringLiteral("xdotool"),
                        QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QString::number(delayMs)} << keys);
        return m_process.waitForStarted(5000);
    }
    bool done() const { return m_process.state() == QProcess::NotRunning; }
    bool finish() { return soon([this] { return done(); }, 60000) && m_process.exitCode() == 0; }

    qint64 startedAt = -1;

private:
    QProcess m_process;
};

// Makes a window the desktop's active one, as a click on it does.
inline bool activate(WId window)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)});
    return p.waitForStarted(5000) && soon([&p] { return p.state() == QProcess::NotRunning; }, 15000) && p.exitCode() == 0;
}

// What arrives in a field of the program: its text and the time of its last change.
class Arrival : public QObject {
public:
    explicit Arrival(QTextEdit *field)
        : m_text([field] { return field->toPlainText(); })
    {
        connect(field, &QTextEdit::textChanged, this, [this] { at = steadyMs(); });
    }
    explicit Arrival(QLineEdit *field)
        : m_text([field] { return field->text(); })
    {
        connect(field, &QLineEdit::textChanged, this, [this] { at = steadyMs(); });
    }
    QString text() const { return m_text(); }
    qint64 at = -1;

private:
    std::function<QString()> m_text;
};

// The bare Qt program: a QTextEdit alone in its window, or its other
// widgets (`args` {"widgets"}, see bare-field.cpp).
class BareField {
public:
    explicit BareField(const QStringList &args = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        m_process.setProcessEnvironment(env);
        m_process.setReadChannel(QProcess::StandardOutput);
        m_process.start(QStringLiteral(VLR_TEST_BARE_FIELD), args);
        m_ready = m_process.waitForStarted(5000) && soon([this] { read(); return m_window != 0 || m_process.state() != QProcess::Running; }, 20000)
                  && m_window != 0;
    }
    ~BareField()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill(), m_process.waitForFinished(5000);
    }
    BareField(const BareField &) = delete;
    BareField &operator=(const BareField &) = delete;

    bool ready() const { return m_ready; }
    WId window() const { return m_window; }
    void clear()
    {
        m_process.write("clear\n");
        soon([this] { read(); return m_text.isEmpty(); }, 5000);
        at = -1;
    }
    QString text()
    {
        read();
        return m_text;
    }
    qint64 at = -1; // the last change's time

private:
    void read()
    {
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine().trimmed();
            if (line.startsWith("ready "))
                m_window = WId(line.mid(6).toULongLong());
            else if (const qsizetype space = line.indexOf(' '); space > 0) {
                at = line.left(space).toLongLong();
                m_text = QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(space + 1)));
            }
        }
    }
    QProcess m_process;
    bool m_ready = false;
    WId m_window = 0;
    QString m_text;
};

// `text` typed at `delayMs` a key into the window the desktop has focused;
// returns the milliseconds from the first key to the last change of the
// field (`fieldText`/`changedAt`), once it shows `text` or the keys are long done.
template <class Text, class ChangedAt>
qint64 typeAndTime(const QString &text, int delayMs, Text fieldText, ChangedAt changedAt)
{
    Typist typist;
    if (!typist.start(keysOf(text), delayMs)) {
        ADD_FAILURE() << "xdotool (scripts/setup installs it)";
        return -1;
    }
    EXPECT_TRUE(typist.finish());
    // A late field shows it within a while; one that lost keys never does.
    soon([&] { return fieldText() == text; }, 20000);
    return changedAt() - typist.startedAt;
}

} // namespace testsupport::desktop

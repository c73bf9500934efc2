#pragma once
// Page "What Is New?" of the about box: the text of WhatsNew.txt rises
// through the page one pixel every 20 ms, over and over, until stopped.
#include "RegularFile.h"

#include <QString>
#include <QTimer>
#include <QWidget>

// The scrolled text: the application title centred on a 59-column line,
// then WhatsNew.txt of the folder (read only; missing means no text).
// Line ends become LF; the file may be UTF-8 or Windows-1251. A file that
// stands there but is refused (no regular file, past kMaxWhatsNewBytes)
// gives the title alone and is described in `refusal`.
inline constexpr qint64 kMaxWhatsNewBytes = qint64(1) << 20;
QString WhatsNewText(const QString &appTitle, const QString &folder, FileRefusal *refusal = nullptr);

class WhatsNewScroller : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStepMs = 20;

    explicit WhatsNewScroller(QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    // Starts again from just below the page.
    void start();
    void stop();
    bool isRunning() const { return m_timer.isActive(); }

    // One step: up by a pixel; once wholly above the page, back below it.
    void step();
    int textTop() const { return m_top; }
    int textHeight() const { return m_height; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void measure();

    QString m_text;
    QTimer m_timer;
    int m_top = 0;
    int m_height = 0;
};

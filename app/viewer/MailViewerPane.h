#pragma once
// The viewer pane of the main window (MailViewerC): the subject frame with the
// sender, address-with-city and addressee labels, the decode button, the
// picture sign and the text box MailViewer. Links into the address book,
// scrolling keys and the layout live here; what needs the open area (reply
// chain keys, the decode button) is handed to the main window by signals.
#include <QWidget>

class QGroupBox;
class QLabel;
class QTextEdit;
class VellButton;

class MailViewerPane : public QWidget {
    Q_OBJECT
public:
    explicit MailViewerPane(QWidget *parent = nullptr);

    QGroupBox *MailHead() const { return m_head; }
    QLabel *flFrom() const { return m_from; }
    QLabel *flFromAddr() const { return m_fromAddr; }
    QLabel *hfTo() const { return m_to; }
    VellButton *cmdUUEDec() const { return m_uuDec; }
    QLabel *picDec() const { return m_picDec; }
    QTextEdit *MailViewer() const { return m_viewer; }

    // Places the labels again after their texts changed.
    void rearrange() { arrange(); }
    // Empty pane: "Письма отсутствуют" and the empty labels.
    void clearPane();
    // The subject frame's caption of a shown message ("subj [ n из count ] date").
    void setCaption(qint32 typeCode, const QString &subj, qint32 position, qint32 count, const QString &dateText);
    // The area's count changed (and, when given, the shown message's position
    // with it): the caption of the message shown says so.
    void setCaptionCount(qint32 count, qint32 position = 0);
    // Monospace text for pseudo-graphics, else the given font.
    void setTerminalFont(bool on);
    bool terminalFont() const { return m_terminal; }
    // The viewer's font as the settings give it (the terminal font wins while its mark is on).
    void setViewerFont(const QFont &f);
    // Buttons 16 and 17 of the toolbar: the shown text 2 points larger or smaller.
    void stepFontSize(int points);

    // Label clicks and the text click: the address book or the boxes.
    void flFrom_Click();
    void hfTo_Click();
    void MailViewer_Click();

signals:
    // A key released in the text box, as a Windows key code.
    void viewerKeyUp(int keyCode);
    void uuDecodeClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void arrange();
    void updateLinkCursor(const QPoint &viewportPoint);
    // The word whose character lies under the point; empty off the text or on a blank.
    QString wordUnderPoint(const QPoint &viewportPoint) const;
    void openWordLinks(const QString &word);

    QGroupBox *m_head = nullptr;
    QLabel *m_from = nullptr, *m_fromAddr = nullptr, *m_to = nullptr, *m_picDec = nullptr;
    VellButton *m_uuDec = nullptr;
    QTextEdit *m_viewer = nullptr;
    QFont m_settingsFont;
    bool m_terminal = false;
    struct Caption {
        qint32 typeCode = 0, position = 0, count = 0;
        QString subj, date, text;
    } m_caption;
};

// Windows key code of a key event (keypad keys by their own codes).
int WindowsKeyCode(const class QKeyEvent *e);

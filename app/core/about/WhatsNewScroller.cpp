/*
 * Scrolls a text upwards in a loop, one pixel per timer tick, and builds that text from a title
 * and WhatsNew.txt. setText stores and measures it, start() puts it below the lower edge and runs
 * the timer, and each step moves m_top, where paintEvent draws. m_height must fit the current text
 * and font, since both the wrap-around and the drawing rectangle use it. An accessibility
 * interface gives screen readers the whole text.
 */
#include "WhatsNewScroller.h"

#include "CodePage.h"
#include "RegularFile.h"

#include <QAccessibleWidget>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPen>
#include <QRegularExpression>
#include <QStringDecoder>


QString WhatsNewText(const QString &appTitle, const QString &folder, FileRefusal *refusal)
{
    // A missing file scrolls the title alone; any other refusal is told by the caller.
    FileRefusal why;
    const QByteArray bytes =
        ReadBoundedFile(QDir(folder).filePath(QStringLiteral("WhatsNew.txt")), kMaxWhatsNewBytes, &why).value_or(QByteArray());
    // Error 53 is the missing file, handed back as an empty refusal.
    if (refusal)
        *refusal = why.number == 53 ? FileRefusal() : why;
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString body = utf8(bytes);
    // Bytes that are not valid UTF-8 are decoded again from the start as code page 1251.
    if (utf8.hasError())
        body = CodePage::fromCp1251(bytes);
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r"));
    body.replace(lineEnd, QStringLiteral("\n"));
    // A title of 19 characters gets (59 - 19) / 2 = 20 blanks; one of 58 or more gets none.
    const qsizetype blanks = qMax<qsizetype>(0, (59 - appTitle.size()) / 2);
    return QString(blanks, QLatin1Char(' ')) + appTitle + QLatin1Char('\n') + body;
}

namespace {

// The page to a screen reader: a text named after its tab, the whole text
// (not the part scrolled into view) as its description.
class WhatsNewAccessible : public QAccessibleWidget {
public:
    explicit WhatsNewAccessible(WhatsNewScroller *w) : QAccessibleWidget(w, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override
    {
        const auto *scroller = static_cast<const WhatsNewScroller *>(widget());
        switch (t) {
        case QAccessible::Name: return QStringLiteral("What Is New?");
        case QAccessible::Description: return scroller->text().trimmed();
        default: return QAccessibleWidget::text(t);
        }
    }
};

QAccessibleInterface *whatsNewAccessible(const QString &className, QObject *object)
{
    // Null for other classes lets Qt go on to its other factories.
    if (className == QLatin1String("WhatsNewScroller") && object && object->isWidgetType())
        return new WhatsNewAccessible(static_cast<WhatsNewScroller *>(object));
    return nullptr;
}

} // namespace

WhatsNewScroller::WhatsNewScroller(QWidget *parent) : QWidget(parent)
{
    // The static initialiser installs the factory once, however many scrollers are made.
    static const bool accessible = (QAccessible::installFactory(whatsNewAccessible), true);
    Q_UNUSED(accessible);
    // Reached by Tab from the tabs, so that a screen reader reads the text.
    setFocusPolicy(Qt::TabFocus);
    QFont f(QStringLiteral("Courier New"));
    f.setPointSizeF(8.25);
    f.setStyleHint(QFont::TypeWriter);
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::Button));
    p.setColor(QPalette::WindowText, p.color(QPalette::Highlight));
    setPalette(p);
    setAutoFillBackground(true);
    m_timer.setInterval(kStepMs);
    connect(&m_timer, &QTimer::timeout, this, &WhatsNewScroller::step);
}

void WhatsNewScroller::setText(const QString &text)
{
    // Compared before the text is replaced, so that a screen reader is told only of a real change.
    const bool changed = text != m_text;
    m_text = text;
    measure();
    if (changed) {
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void WhatsNewScroller::measure()
{
    // Lines break only where the text breaks them.
    m_height = fontMetrics().boundingRect(QRect(0, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, m_text).height();
}

void WhatsNewScroller::start()
{
    // Measured again, as the font may have changed since setText.
    measure();
    m_top = height();
    m_timer.start();
    update();
}

void WhatsNewScroller::stop() { m_timer.stop(); }

void WhatsNewScroller::step()
{
    --m_top;
    // With a widget 300 high and a text of 1000, m_top runs from 300 down to -1000, where the last
    // line has just left; the next step starts over at 300.
    if (m_top < -m_height)
        m_top = height();
    update();
}

void WhatsNewScroller::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(0, m_top, width(), m_height), Qt::AlignLeft | Qt::AlignTop, m_text);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
        // With a thin pen drawRect reaches one pixel past the rectangle's size, so -2 leaves the
        // same gap at the right and bottom as 1 does at the left and top.
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

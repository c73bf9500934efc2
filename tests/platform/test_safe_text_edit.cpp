// The program's text boxes take a paste or a drop that offers nothing (an
// empty clipboard on X11) without a crash, and text as Qt's own boxes do.
#include "PasteChecks.h"
#include "SafeTextEdit.h"

#include <QMimeData>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

TEST(SafeTextEdit, EmptyClipboardAndDropInsertNothingTextGoesIn)
{
    const struct {
        const char *what;
        std::function<QWidget *()> make;
    } boxes[] = {
        {"text edit", [] { return new ui::SafeTextEdit; }},
        {"plain text edit", [] { return new ui::SafePlainTextEdit; }},
        {"read-only text edit", [] { auto *e = new ui::SafeTextEdit; e->setReadOnly(true); return e; }},
        {"read-only plain text edit", [] { auto *e = new ui::SafePlainTextEdit; e->setReadOnly(true); return e; }},
    };
    for (const auto &c : boxes) {
        std::unique_ptr<QWidget> box(c.make());
        box->setObjectName(QString::fromLatin1(c.what));
        box->show();
        pastecheck::checkBox(box.get(), box->objectName());
    }
}

TEST(SafeTextEdit, RichTextAndOtherFormatsAsBefore)
{
    ui::SafeTextEdit rich;
    auto *html = new QMimeData;
    html->setHtml(QStringLiteral("<b>жирный</b>"));
    rich.show();
    pastecheck::insertInto(&rich, html, pastecheck::Way::CtrlV);
    EXPECT_EQ(rich.toPlainText(), QStringLiteral("жирный"));

    // Data with formats but no text is refused by Qt's own rule, as before.
    ui::SafePlainTextEdit plain;
    plain.show();
    auto *image = new QMimeData;
    image->setData(QStringLiteral("image/png"), QByteArray("\x89PNG", 4));
    pastecheck::insertInto(&plain, image, pastecheck::Way::Drop);
    EXPECT_EQ(plain.toPlainText(), QString());
    QGuiApplication::clipboard()->clear();
}

TEST(SafeTextEdit, OffersNothing)
{
    QMimeData empty, text, other;
    text.setText(QString());
    other.setData(QStringLiteral("application/octet-stream"), QByteArray());
    EXPECT_TRUE(ui::OffersNothing(nullptr));
    EXPECT_TRUE(ui::OffersNothing(&empty));
    EXPECT_FALSE(ui::OffersNothing(&text));
    EXPECT_FALSE(ui::OffersNothing(&other));
}

} // namespace

// Quoting of the message replied to.
#include "Citat.h"
#include "EditorFakes.h"

namespace {

// Fixes the odd results as well as the plain ones, because CitatTest matches quote marks by these
// initials: "A.B. Smith" gives a dot and a blank, so its marks read ". >".
TEST(Initials, NameForms)
{
    const struct {
        const char *name, *initials;
    } cases[] = {
        {"Ivan Petrov", "IP"},
        {"Vasya Pupkin", "VP"},
        {"Ivan Li", "I"}, // a two-letter word at the end adds nothing
        {"Mr X", "M"},
        {"Sysop", "S"},
        {"Сергей Иванов", ""}, // no ASCII letters
        {"", ""},
        {"John (JD) Doe", "J( "},
        {"A.B. Smith", ". "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both sides go through fromUtf8 because the table holds Cyrillic names as narrow strings.
        EXPECT_EQ(Initials(QString::fromUtf8(c.name)), QString::fromUtf8(c.initials));
    }
}

class CitatTest : public EditorTest {
protected:
    // Citat changes the list it is given, so it works on a copy here and the table's lines stay as
    // written. The sender "Me Myself" has the initials MM, which is what makes " MM> mine" the
    // writer's own quote.
    QString quote(const QStringList &lines, qint32 mode = 1)
    {
        TemplateContext c;
        c.EditorMode = mode;
        c.EditorBase = &base;
        c.EditorMsgNum = 7;
        c.txtFrom = QStringLiteral("Me Myself");
        QStringList l = lines;
        return Citat(l, c);
    }
    // Contexts hold a pointer to this object, so names set on it before a call are the ones Citat
    // reads.
    HeaderBase base;
};

TEST_F(CitatTest, LinesAndMarks)
{
    // Lengths picked around the wrap limit: 36 + 1 + 37 is 74, one more than fits, and 39 + 1 + 40
    // is 80, with a first word too long to stay beside the prefix.
    const QString x36(36, QLatin1Char('x')), y37(37, QLatin1Char('y')), z39(39, QLatin1Char('z')), t40(40, QLatin1Char('t'));
    // The longest line kept whole. The limit leaves out the five characters of " IP> ", so the
    // quoted line is 78 long.
    const QString l73 = QString(73, QLatin1Char('a'));
    const struct {
        const char *what;
        QString from, to;
        qint32 mode;
        QStringList lines;
        QString expected;
    } cases[] = {
        {"plain line", "Ivan Petrov", "Sergey Sidorov", 1, {"Hello"}, " IP> Hello\r\n"},
        {"empty and control lines are left out", "Ivan Petrov", "Sergey Sidorov", 1,
         {"", "\x01MSGID: 1", "a", "", "b"}, " IP> a\r\n IP> b\r\n"},
        {"line feed of a CR LF text", "Ivan Petrov", "Sergey Sidorov", 1, {"a", "\nb", "\n"}, " IP> a\r\n IP> b\r\n"},
        {"quoted person's quote deepened", "Ivan Petrov", "Sergey Sidorov", 1, {" IP> old"}, " IP>> old\r\n"},
        {"a blank is put in front", "Ivan Petrov", "Sergey Sidorov", 1, {"IP> old"}, " IP>> old\r\n"},
        {"other party's quote deepened", "Ivan Petrov", "Sergey Sidorov", 1, {" SS> x"}, " SS>> x\r\n"},
        {"own quote kept", "Ivan Petrov", "Sergey Sidorov", 1, {" MM> mine"}, " MM> mine\r\n"},
        {"message to oneself: deepened twice", "Ivan Petrov", "Ivan Pupkin", 1, {" IP> x"}, " IP>>> x\r\n"},
        {"third person's mark", "Ivan Petrov", "Sergey Sidorov", 1, {" AB> hi"}, "  AB>>  hi\r\n"},
        {"mode 2 quotes the addressee", "Ivan Petrov", "Sergey Sidorov", 2, {"hello", " IP> x"},
         " SS> hello\r\n IP>> x\r\n"},
        {"73 characters fit", "Ivan Petrov", "Sergey Sidorov", 1, {l73}, " IP> " + l73 + "\r\n"},
        {"74 characters are wrapped", "Ivan Petrov", "Sergey Sidorov", 1, {x36 + " " + y37},
         " IP> " + x36 + " \r\n IP>  " + y37 + " \r\n"},
        {"a first word of 39 leaves the prefix alone", "Ivan Petrov", "Sergey Sidorov", 1, {z39 + " " + t40},
         " IP> \r\n IP>  " + z39 + " \r\n IP>  " + t40 + " \r\n"},
        // Initials with regular-expression characters are matched as written.
        {"metacharacters in initials", "A.B. Smith", "Sergey Sidorov", 1, {"text X > y", ". > old"},
         " . > text X > y\r\n . >> old\r\n"},
        {"parenthesis in initials", "John (JD) Doe", "Sergey Sidorov", 1, {"J( > old"}, " J( >> old\r\n"},
        // No initials: every line is quoted once, no ">" is doubled.
        {"empty initials", "Сергей Иванов", "Ivan Petrov", 1, {"hello", "> old", "IP> x"},
         " > hello\r\n > > old\r\n IP>> x\r\n"},
        {"quoted and other initials empty", "Сергей", "Пётр", 1, {"> a >> b"}, " > > a >> b\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        base.from = c.from;
        base.to = c.to;
        EXPECT_EQ(quote(c.lines, c.mode), c.expected);
    }
}

// The caller's list is an output too: a deepened mark is written back into it, while the prefix
// given to a fresh line such as "new" appears only in the returned text.
TEST_F(CitatTest, LinesAreRewrittenWithTheirDeeperMarks)
{
    QStringList lines{" IP> old", "new"};
    TemplateContext c;
    c.EditorMode = 1;
    c.EditorBase = &base;
    c.EditorMsgNum = 7;
    Citat(lines, c);
    EXPECT_EQ(lines, (QStringList{" IP>> old", "new"}));
}

// EditorBase stays unset, so the result is empty and one box names the routine.
TEST_F(CitatTest, WithoutBaseObjectNothingIsQuoted)
{
    TemplateContext c;
    c.EditorMode = 1;
    QStringList lines{"a"};
    EXPECT_EQ(Citat(lines, c), QString());
    // Must stop the test on failure, since the next line indexes the first box.
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_TRUE(boxes.boxes()[0].prompt.contains(QStringLiteral("frmMailEditor::Citat")));
}

} // namespace

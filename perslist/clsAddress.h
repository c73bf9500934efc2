#pragma once
// The address book the host creates as "Perslist.clsAddress" and drives late-
// bound: the contact store addr.db, one current contact through which records
// are read and added, the search by address or text, and the windows.
//
// Every member that touches the file opens and closes it itself and shows its
// own failures (title "Perslist::<member>", the number, then the text); none
// reaches the caller. The members that return bool say whether they did their
// work; late-bound callers may ignore it.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

class clsMD5;

class clsAddress : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *EditorForm READ EditorForm WRITE setEditorForm)
    Q_PROPERTY(QObject *MainForm READ MainForm WRITE setMainForm)
    Q_PROPERTY(QObject *EchosForm READ EchosForm WRITE setEchosForm)
    Q_PROPERTY(QString Id READ Id)
    Q_PROPERTY(QString Group READ Group WRITE setGroup)
    Q_PROPERTY(QString Name READ Name WRITE setName)
    Q_PROPERTY(QString Nick READ Nick WRITE setNick)
    Q_PROPERTY(QString Address READ Address WRITE setAddress)
    Q_PROPERTY(QString Phone READ Phone WRITE setPhone)
    Q_PROPERTY(QString Coment READ Coment WRITE setComent)
    Q_PROPERTY(QString dID READ dID)
    Q_PROPERTY(QString DBName READ DBName WRITE setDBName)
    Q_PROPERTY(qint32 RecordsCount READ RecordsCount)
public:
    // Widths of the current contact's texts, in characters.
    static constexpr int kGroupWidth = 64, kNameWidth = 32, kNickWidth = 32, kAddressWidth = 32, kPhoneWidth = 32,
                         kComentWidth = 128, kDigestWidth = 32;

    clsAddress();
    ~clsAddress() override;

    QObject *EditorForm() const { return m_editorForm; }
    void setEditorForm(QObject *v) { m_editorForm = v; }
    QObject *MainForm() const { return m_mainForm; }
    void setMainForm(QObject *v) { m_mainForm = v; }
    QObject *EchosForm() const { return m_echosForm; }
    void setEchosForm(QObject *v) { m_echosForm = v; }

    // The current contact: reading gives the text without blanks at its ends,
    // assigning pads or cuts it to the member's width.
    QString Id() const { return QString::number(m_id); }
    QString Group() const;
    void setGroup(const QString &v);
    QString Name() const;
    void setName(const QString &v);
    QString Nick() const;
    void setNick(const QString &v);
    QString Address() const;
    void setAddress(const QString &v);
    QString Phone() const;
    void setPhone(const QString &v);
    QString Coment() const;
    void setComent(const QString &v);
    QString dID() const;

    QString DBName() const { return m_dbName; }
    void setDBName(const QString &v) { m_dbName = v; }
    // Records in the book, deleted ones included; 0 on any failure, silently.
    // Never creates the file.
    qint32 RecordsCount() const;

    Q_INVOKABLE QString About() const;
    Q_INVOKABLE QVariant ThumbImg() const;

    // A new empty book (any old content is dropped).
    Q_INVOKABLE bool CreateEmptyDB();
    // Appends the current contact; a missing or empty file gets its header first.
    Q_INVOKABLE bool AddRecord();
    // Loads record Number (1 to RecordsCount) into the current contact; false
    // (after its box, or silently for an empty book) leaves the contact as it was.
    Q_INVOKABLE bool GetRecordByNum(qint32 &Number);
    Q_INVOKABLE void PurgeDB() {}
    // Indexes 0 to RecordsCount: the group of each live record, empty otherwise.
    Q_INVOKABLE QStringList GetGroupNames();
    // Marks record Number deleted; true only when the mark was written.
    Q_INVOKABLE bool DeleteContactByNum(qint32 &Number);

    // The first live contact matching; on a match the arguments take its texts.
    // An omitted argument is "undef".
    Q_INVOKABLE bool FindContact();
    Q_INVOKABLE bool FindContact(QString &Address);
    Q_INVOKABLE bool FindContact(QString &Address, QString &Name);
    Q_INVOKABLE bool FindContact(QString &Address, QString &Name, QString &Nick);
    Q_INVOKABLE bool FindContact(QString &Address, QString &Name, QString &Nick, QString &Phone);
    Q_INVOKABLE bool FindContact(QString &Address, QString &Name, QString &Nick, QString &Phone, QString &Coment);

    // The address-book window, filled afresh; rows whose name or address equals
    // the given one are selected. An omitted argument is empty; so is "undef",
    // the search's mark of one, here and in DisplayAddContacts.
    Q_INVOKABLE void DisplayContacts();
    Q_INVOKABLE void DisplayContacts(QString &Address);
    Q_INVOKABLE void DisplayContacts(QString &Address, QString &Name);
    // The contact dialog for a new contact, filled with the address and the name.
    Q_INVOKABLE void DisplayAddContacts();
    Q_INVOKABLE void DisplayAddContacts(QString &Address);
    Q_INVOKABLE void DisplayAddContacts(QString &Address, QString &Name);

    // Addresses of the live contacts, trimmed and lower-cased (for the import).
    QStringList liveAddresses();

    // False, after the store's box for `member`, when a file stands at DBName
    // that is not taken (not a regular file, or past the book's bound).
    bool bookReadable(const QString &member);

    // The component's title in its boxes.
    static QString title() { return QStringLiteral("Perslist"); }
    // The store's failure box: title "Perslist::member", the number, then the text.
    static void failureBox(const QString &member, qint32 number, const QString &description = QString());

private:
    clsMD5 &md5();
    bool signatureOk(const QByteArray &signature, const QByteArray &digest);

    QPointer<QObject> m_editorForm, m_mainForm, m_echosForm;
    qint32 m_id = 0;
    QString m_group, m_name, m_nick, m_address, m_phone, m_coment, m_dID;
    QString m_dbName;
    std::unique_ptr<clsMD5> m_md5;
};

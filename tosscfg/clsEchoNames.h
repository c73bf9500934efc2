#pragma once
// The echo-area table of the user's echo processor: ParseConfig reads the
// configuration named by ConfigFile with the reader that Options\TosserId
// picks, and sorts it; the getters answer by 1-based area number or by name.
// Reached late-bound: every member is a property or an invokable method under
// its published name.
#include "EchoAreaRecord.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class clsEchoNames : public QObject {
    Q_OBJECT
    Q_CLASSINFO("Description", "Класс для работы с конфигами Эхопроцессоров.")
    Q_PROPERTY(QString About READ About)
    Q_PROPERTY(QString ConfigFile READ ConfigFile WRITE setConfigFile)
    Q_PROPERTY(qint32 TosserCount READ TosserCount)
    Q_PROPERTY(QString CurrentTosserType READ CurrentTosserType)
    Q_PROPERTY(QString EchosCount READ EchosCount)

public:
    Q_INVOKABLE explicit clsEchoNames(QObject *parent = nullptr);
    ~clsEchoNames() override;

    QString About() const;
    QString ConfigFile() const { return m_configFile; }
    void setConfigFile(const QString &path) { m_configFile = path; }
    Q_INVOKABLE QString TosserName(qint32 id) const;
    qint32 TosserCount() const { return TosserIds::Highest; }
    // Tosser id guessed from a file name. A name shorter than three characters
    // fails with error 5 in a late-bound caller (and lastError()); the result is then -1.
    Q_INVOKABLE qint32 TosserHeuristicAnalyzer(const QString &FileToAnalyze);
    QString CurrentTosserType() const { return TosserName(m_currentTosser); }
    QString EchosCount() const { return QString::number(m_areas.size()); }
    Q_INVOKABLE QString GetEchoFileByName(const QString &EchoName) const;
    Q_INVOKABLE QString GetEchoFileByNum(qint32 Number) const;
    Q_INVOKABLE QString GetEchoNameByNum(qint32 Number) const;
    Q_INVOKABLE QString GetEchoDescriptionByNum(qint32 Number) const;
    Q_INVOKABLE qint32 GetEchoGroupByNum(qint32 Number) const;
    Q_INVOKABLE QString GetEchoAkAByNum(qint32 Number) const;
    Q_INVOKABLE qint32 GetEchoTypeByNum(qint32 Number) const;
    Q_INVOKABLE qint32 GetEchoNumByName(const QString &EchoName) const;
    Q_INVOKABLE QString GetEchoUplinkByNum(qint32 Number) const;
    Q_INVOKABLE QString GetEchoDownlinksByNum(qint32 Number) const;
    Q_INVOKABLE void ParseConfig();
    Q_INVOKABLE void ReadFIPSCfg();
    Q_INVOKABLE void ReadSQUISHCfg();
    Q_INVOKABLE bool IsAdressString(const QString &sAdress) const;

    // The failure of the last member that hands its failure to the caller
    // instead of a box (TosserHeuristicAnalyzer, ReadFIPSCfg); 0 after success.
    qint32 lastError() const { return m_lastError; }

    // The library's title: "Tosscfg " major.minor " build " revision.
    static QString LibraryTitle();

    // The table as it stands, for callers inside the library and tests.
    const std::vector<EchoAreaRecord> &areas() const { return m_areas; }

    // Where long loops let the message loop run: by default processEvents(),
    // at most once per `minIntervalMs`. Tests replace both.
    static void setYieldHook(std::function<void()> hook, qint64 minIntervalMs = 50);

private:
    struct ObjectGone {};
    void AddEcho(const EchoAreaRecord &record);
    void ShowErrorBox(qint32 number, const QString &description, const QString &location) const;
    // Runs a reader that handles its own failures: error 53 gives the
    // not-found box naming `kind`, any other failure the error box at `location`.
    void runReader(const char *location, const char *kind, const std::function<void()> &reader);
    // Lets the message loop run when the interval has passed; throws ObjectGone
    // when the object was destroyed meanwhile.
    void yieldPoint();
    QString mainAddress() const;

    QString m_configFile;
    std::vector<EchoAreaRecord> m_areas;
    qint32 m_currentTosser = 0;
    qint32 m_lastError = 0;
    bool m_busy = false;
    QElapsedTimer m_sinceYield;
};

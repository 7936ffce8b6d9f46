#include "harvest/files/FileTemplates.h"

#include "harvest/files/CountryFiles.h"
#include "platform/core/AppError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace kestrine {

namespace {

const QString kSource = QStringLiteral("kestrine.harvest");
constexpr qint32 kRecordWriteFailed = 1030;
const QString kRuns = QStringLiteral("runs");   // process id -> template of its harvests
const QString kFiles = QStringLiteral("files"); // country code -> template of CODE.txt

QString RecordPath(const QString& folder)
{
    return FolderWithSeparator(folder) + QStringLiteral(".kestrine-templates");
}

QJsonObject ReadRecord(const QString& folder)
{
    QFile file(RecordPath(folder));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

void WriteRecord(const QString& folder, const QJsonObject& record)
{
    QSaveFile file(RecordPath(folder));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(record).toJson()) < 0 || !file.commit()) {
        throw AppError(kRecordWriteFailed, kSource,
                       QStringLiteral("Cannot write the record of the country files' templates \"%1\": %2. Check "
                                      "that the output folder allows changes.")
                           .arg(QDir::toNativeSeparators(RecordPath(folder)), file.errorString()));
    }
}

QString ThisProcess()
{
    return QString::number(QCoreApplication::applicationPid());
}

bool ProcessLives(const QString& pid)
{
    return QFileInfo::exists(QStringLiteral("/proc/") + pid);
}

} // namespace

void SetRunTemplate(const QString& folder, const QString& lineTemplate)
{
    QJsonObject record = ReadRecord(folder);
    QJsonObject runs;
    const QJsonObject old = record.value(kRuns).toObject();
    for (auto it = old.begin(); it != old.end(); ++it)
        if (ProcessLives(it.key()))
            runs.insert(it.key(), it.value());
    runs.insert(ThisProcess(), lineTemplate);
    record.insert(kRuns, runs);
    WriteRecord(folder, record);
}

void RecordCommittedTemplate(const QString& folder, const QString& countryCode)
{
    QJsonObject record = ReadRecord(folder);
    QJsonObject files = record.value(kFiles).toObject();
    const QJsonValue used = record.value(kRuns).toObject().value(ThisProcess());
    if (used.isString())
        files.insert(countryCode, used);
    else if (!files.contains(countryCode))
        return;
    else
        files.remove(countryCode);
    record.insert(kFiles, files);
    WriteRecord(folder, record);
}

QHash<QString, QString> CommittedTemplates(const QString& folder)
{
    QHash<QString, QString> templates;
    const QJsonObject files = ReadRecord(folder).value(kFiles).toObject();
    for (auto it = files.begin(); it != files.end(); ++it)
        if (it.value().isString())
            templates.insert(it.key(), it.value().toString());
    return templates;
}

} // namespace kestrine

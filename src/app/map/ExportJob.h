#pragma once

#include "harvest/export/GisExport.h"

#include <QObject>

#include <atomic>

class QThread;

namespace kestrine {

// One export of a folder's country files, run on a thread of its own so that
// the window (and a harvest) go on meanwhile. Cancel leaves the output file as
// it was. Its signals arrive on the thread that made the job.
class ExportJob : public QObject {
    Q_OBJECT
public:
    ExportJob(GisExportRequest request, QObject* parent = nullptr);
    ~ExportJob() override; // cancels and waits for the thread

    void start();
    void cancel();
    const QString& outputFile() const { return request_.outputFile; }

signals:
    void progressed(qint64 done, qint64 total);
    // At the end, also of a cancelled export (report.cancelled).
    void finished(const kestrine::GisExportReport& report);
    void failed(const QString& message);

private:
    GisExportRequest request_;
    QThread* thread_ = nullptr;
    std::atomic<bool> cancelled_{false};
};

} // namespace kestrine

/*
 * Runs one country-file export on a worker thread and posts its progress, report or error text
 * back as queued calls, so the signals are emitted on the job's own thread. The worker uses a copy
 * of the request and learns of a cancel through the atomic flag. A second start() does nothing, as
 * the thread is made once per job.
 */
#include "app/map/ExportJob.h"

#include "platform/core/AppError.h"

#include <QThread>

namespace kestrine {

ExportJob::ExportJob(GisExportRequest request, QObject* parent) : QObject(parent), request_(std::move(request))
{
    qRegisterMetaType<kestrine::GisExportReport>();
}

ExportJob::~ExportJob()
{
    cancel();
    // The worker reads cancelled_ and posts to this, so it must have ended before the members go.
    if (thread_) {
        thread_->wait();
        delete thread_;
    }
}

void ExportJob::cancel()
{
    cancelled_ = true;
}

void ExportJob::start()
{
    if (thread_)
        return;
    GisExportRequest request = request_;
    // Called on the worker thread; a false return asks the export to stop.
    request.progress = [this](qint64 done, qint64 total) {
        QMetaObject::invokeMethod(this, [this, done, total] { emit progressed(done, total); }, Qt::QueuedConnection);
        return !cancelled_;
    };
    thread_ = QThread::create([this, request] {
        // Results go back as queued calls: a job deleted meanwhile gets none.
        try {
            // A cancel that comes after the file was written changes nothing.
            const GisExportReport report = ExportCountryFiles(request);
            QMetaObject::invokeMethod(this, [this, report] { emit finished(report); }, Qt::QueuedConnection);
        } catch (const AppError& error) {
            const QString message = error.description();
            QMetaObject::invokeMethod(this, [this, message] { emit failed(message); }, Qt::QueuedConnection);
        } catch (const std::exception& error) {
            const QString message = QString::fromLocal8Bit(error.what());
            QMetaObject::invokeMethod(this, [this, message] { emit failed(message); }, Qt::QueuedConnection);
        }
    });
    thread_->start();
}

} // namespace kestrine

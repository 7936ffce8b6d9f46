#pragma once

#include <QString>
#include <QByteArray>
#include <exception>

namespace kestrine {

// The one error type of the program: a number, a source and a description.
// Procedures raise it; the event handler that started the operation shows it.
class AppError : public std::exception {
public:
    AppError(qint32 number, QString source, QString description)
        : number_(number), source_(std::move(source)), description_(std::move(description)),
          what_(description_.toUtf8()) {}

    qint32 number() const noexcept { return number_; }
    const QString& source() const noexcept { return source_; }
    const QString& description() const noexcept { return description_; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    qint32 number_;
    QString source_;
    QString description_;
    QByteArray what_;
};

} // namespace kestrine

/*
 * Turns the links of an index page into a list of country codes and names, and writes such a list
 * to a file. The two steps share no state, so a caller may change the list in between. The file is
 * replaced as a whole on success.
 */
#include "site/CountryFileWriter.h"

#include <QRegularExpression>
#include <QSaveFile>
#include <QString>

#include <stdexcept>

namespace kestrine::site {

std::vector<std::pair<std::string, std::string>> CountryLinks(const std::string& indexPage)
{
    // The code is exactly two characters, and the lazy group ends the name at the first closing
    // tag. A dot doesn't match a line break, so a name spread over two lines is passed over.
    static const QRegularExpression link(QStringLiteral("selecttown.asp\\?CountryID=(..)\\\">(.*?)<\\/a>"),
                                         QRegularExpression::CaseInsensitiveOption |
                                             QRegularExpression::MultilineOption);
    std::vector<std::pair<std::string, std::string>> countries;
    auto matches = link.globalMatch(QString::fromStdString(indexPage));
    while (matches.hasNext()) {
        const auto m = matches.next();
        QString name = m.captured(2);
        name.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
        countries.emplace_back(m.captured(1).toStdString(), name.toStdString());
    }
    return countries;
}

void WriteCountryFile(const std::string& path, const std::vector<std::pair<std::string, std::string>>& countries)
{
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failure leaves an
    // existing file as it was.
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + path + ": " + file.errorString().toStdString());
    for (const auto& [code, name] : countries)
        file.write(QByteArray::fromStdString(code + "=" + name + "\r\n"));
    // A failed write above is remembered and makes commit return false, which is why the loop
    // doesn't check each one.
    if (!file.commit())
        throw std::runtime_error("cannot write " + path + ": " + file.errorString().toStdString());
}

} // namespace kestrine::site

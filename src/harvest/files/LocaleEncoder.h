#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace kestrine {

// Turns text into the bytes of one character set (by default the user's locale's,
// nl_langinfo(CODESET)). A character the set cannot hold becomes one '?', and the
// encoder remembers that it replaced something.
class LocaleEncoder {
public:
    LocaleEncoder(); // the locale's character set (LocaleCharset())
    explicit LocaleEncoder(const QByteArray& charset);
    ~LocaleEncoder();
    LocaleEncoder(LocaleEncoder&&) noexcept;
    LocaleEncoder& operator=(LocaleEncoder&&) noexcept;

    QByteArray encode(const QString& text);
    // Whether any character so far was written as '?'.
    bool replacedAny() const { return replaced_; }
    // The character set the bytes are in (as iconv names it).
    const QByteArray& charset() const { return charset_; }

private:
    struct Converter;
    QByteArray charset_;
    std::unique_ptr<Converter> converter_; // none for UTF-8
    bool replaced_ = false;
};

} // namespace kestrine

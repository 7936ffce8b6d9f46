#include "harvest/files/LocaleEncoder.h"

#include "platform/core/LocaleCharset.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace kestrine {

namespace {

bool IsUtf8(const QByteArray& charset)
{
    const QByteArray upper = charset.toUpper();
    return upper == "UTF-8" || upper == "UTF8";
}

// Bytes of the UTF-8 sequence that starts with lead (1 for a stray byte).
int SequenceLength(unsigned char lead)
{
    if (lead >= 0xF0 && lead <= 0xF7)
        return 4;
    if (lead >= 0xE0)
        return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

} // namespace

struct LocaleEncoder::Converter {
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    ~Converter()
    {
        if (cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd);
    }
};

LocaleEncoder::LocaleEncoder() : LocaleEncoder(LocaleCharset()) {}

LocaleEncoder::LocaleEncoder(const QByteArray& charset) : charset_(charset)
{
    if (IsUtf8(charset_))
        return;
    auto converter = std::make_unique<Converter>();
    converter->cd = iconv_open(charset_.constData(), "UTF-8");
    if (converter->cd == reinterpret_cast<iconv_t>(-1)) {
        // A character set iconv does not know: UTF-8 keeps every character.
        charset_ = QByteArrayLiteral("UTF-8");
        return;
    }
    converter_ = std::move(converter);
}

LocaleEncoder::~LocaleEncoder() = default;
LocaleEncoder::LocaleEncoder(LocaleEncoder&&) noexcept = default;
LocaleEncoder& LocaleEncoder::operator=(LocaleEncoder&&) noexcept = default;

QByteArray LocaleEncoder::encode(const QString& text)
{
    QByteArray utf8 = text.toUtf8(); // a lone surrogate is already '?' here
    if (!converter_)
        return utf8;

    QByteArray out(utf8.size() + 16, Qt::Uninitialized);
    size_t done = 0;
    // Converts what in points at (all of it, or up to a character the set lacks);
    // nullptr input writes what returns a stateful set to its initial shift state.
    auto convert = [&](char** in, size_t* inLeft) {
        while (true) {
            char* outPtr = out.data() + done;
            size_t outLeft = static_cast<size_t>(out.size()) - done;
            const size_t result = iconv(converter_->cd, in, inLeft, &outPtr, &outLeft);
            done = static_cast<size_t>(outPtr - out.data());
            if (result != static_cast<size_t>(-1))
                return true;
            if (errno != E2BIG)
                return false;
            out.resize(out.size() * 2);
        }
    };

    char* in = utf8.data();
    size_t inLeft = static_cast<size_t>(utf8.size());
    while (inLeft > 0 && !convert(&in, &inLeft)) {
        // EILSEQ (not in the set) or EINVAL (a cut sequence): one '?' for the character.
        const size_t skip = std::min<size_t>(SequenceLength(static_cast<unsigned char>(*in)), inLeft);
        in += skip;
        inLeft -= skip;
        char question[] = "?";
        char* q = question;
        size_t qLeft = 1;
        convert(&q, &qLeft);
        replaced_ = true;
    }
    convert(nullptr, nullptr);
    out.truncate(static_cast<qsizetype>(done));
    return out;
}

} // namespace kestrine

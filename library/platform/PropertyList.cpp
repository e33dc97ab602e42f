#include "platform/PropertyList.h"

#include "platform/ObjectValues.h"

#include <QDateTime>
#include <QFile>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QXmlStreamReader>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <optional>
#include <vector>

namespace orvel {

namespace {

// Seconds from 1970-01-01 to 2001-01-01, the epoch of binary dates.
constexpr qint64 ReferenceDateMSecs = qint64(978307200) * 1000;

// Dates stay within the years that the XML form writes with four digits.
QDateTime clampedUtcDate(qint64 msecs) {
    static const qint64 first = QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    static const qint64 last = QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC).toMSecsSinceEpoch();
    return QDateTime::fromMSecsSinceEpoch(std::clamp(msecs, first, last), Qt::UTC);
}

// ---------------------------------------------------------------- XML reading

std::optional<QVariant> parseInteger(QStringView text) {
    text = text.trimmed();
    bool negative = false;
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    if (i == text.size()) return std::nullopt;
    quint64 magnitude = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        if (magnitude > (std::numeric_limits<quint64>::max() - (c - u'0')) / 10) return std::nullopt;
        magnitude = magnitude * 10 + (c - u'0');
    }
    constexpr quint64 signedMax = quint64(std::numeric_limits<qint64>::max());
    if (negative) {
        if (magnitude > signedMax + 1) return std::nullopt;
        return QVariant::fromValue(magnitude == signedMax + 1 ? std::numeric_limits<qint64>::min()
                                                              : -static_cast<qint64>(magnitude));
    }
    if (magnitude > signedMax) return QVariant::fromValue(magnitude);
    return QVariant::fromValue(static_cast<qint64>(magnitude));
}

std::optional<double> parseReal(QStringView text) {
    text = text.trimmed();
    if (text.isEmpty() || text.size() > 64) return std::nullopt;
    QByteArray bytes;
    for (QChar c : text) {
        if (c.unicode() >= 128) return std::nullopt;
        bytes += char(c.unicode());
    }
    const QByteArray lower = bytes.toLower();
    if (lower == "nan" || lower == "+nan" || lower == "-nan") return std::numeric_limits<double>::quiet_NaN();
    if (lower == "inf" || lower == "+inf" || lower == "infinity" || lower == "+infinity")
        return std::numeric_limits<double>::infinity();
    if (lower == "-inf" || lower == "-infinity") return -std::numeric_limits<double>::infinity();
    // Plain decimal text only; strtod's hexadecimal and special forms were handled above or are refused.
    for (char c : bytes)
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) return std::nullopt;
    char* end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale());
    if (end != bytes.constData() + bytes.size()) return std::nullopt;
    return value;
}

int digitsAt(QStringView s, qsizetype at, qsizetype count) {
    if (at + count > s.size()) return -1;
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        if (s[i] < u'0' || s[i] > u'9') return -1;
        value = value * 10 + (s[i].unicode() - u'0');
    }
    return value;
}

// "YYYY-MM-DDTHH:MM:SSZ", with an optional fraction of a second and an optional "Z".
std::optional<QDateTime> parseDate(QStringView text) {
    text = text.trimmed();
    if (text.size() < 19 || text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':' ||
        text[16] != u':')
        return std::nullopt;
    const int year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2), minute = digitsAt(text, 14, 2), second = digitsAt(text, 17, 2);
    qsizetype i = 19;
    int msec = 0;
    if (i < text.size() && text[i] == u'.') {
        int scale = 100;
        for (++i; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i, scale /= 10)
            msec += (text[i].unicode() - u'0') * scale;
    }
    if (i < text.size() && text[i] == u'Z') ++i;
    if (i != text.size()) return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, msec);
    if (year < 1 || !date.isValid() || !time.isValid()) return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

std::optional<QByteArray> parseData(QStringView text) {
    QByteArray base64;
    base64.reserve(text.size());
    for (QChar c : text) {
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') continue;
        if (c.unicode() >= 128) return std::nullopt;
        base64 += char(c.unicode());
    }
    auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return decoded.decoded;
}

class XmlPlistReader {
public:
    explicit XmlPlistReader(const QByteArray& data) : reader_(data) {}

    QVariant read() {
        if (next() != QXmlStreamReader::StartElement) return {};
        QVariant value;
        if (reader_.qualifiedName() == u"plist") {
            const auto token = next();
            if (token == QXmlStreamReader::StartElement) {
                value = readValue(1);
                if (failed_ || next() != QXmlStreamReader::EndElement) return {};
            } else if (token != QXmlStreamReader::EndElement) {
                return {};
            }
        } else {
            value = readValue(1);
        }
        // Nothing but comments and white space may follow, and the document must be whole.
        if (failed_ || next() != QXmlStreamReader::EndDocument || reader_.hasError()) return {};
        return value;
    }

private:
    QXmlStreamReader reader_;
    bool failed_ = false;

    QXmlStreamReader::TokenType fail() {
        failed_ = true;
        return QXmlStreamReader::Invalid;
    }

    // The next element boundary or the document's end; comments, processing
    // instructions and white space between elements are skipped.
    QXmlStreamReader::TokenType next() {
        while (!failed_) {
            const auto token = reader_.readNext();
            switch (token) {
            case QXmlStreamReader::StartDocument:
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
                continue;
            case QXmlStreamReader::DTD:
                // The standard document type names an outside DTD, which is never
                // fetched; an internal subset could declare entities, so it is refused.
                if (reader_.text().contains(u'[')) return fail();
                continue;
            case QXmlStreamReader::Characters:
                if (reader_.isWhitespace()) continue;
                return fail();
            case QXmlStreamReader::StartElement:
            case QXmlStreamReader::EndElement:
            case QXmlStreamReader::EndDocument:
                return token;
            default:  // entity references, errors
                return fail();
            }
        }
        return QXmlStreamReader::Invalid;
    }

    // The text of the current element up to its end tag; no element may stand inside.
    std::optional<QString> readText() {
        QString text;
        while (true) {
            switch (reader_.readNext()) {
            case QXmlStreamReader::Characters:
                text += reader_.text();
                if (text.size() > PropertyListMaxFileSize) return std::nullopt;
                continue;
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
                continue;
            case QXmlStreamReader::EndElement:
                return text;
            default:
                return std::nullopt;
            }
        }
    }

    QVariant textValue(const std::optional<QVariant>& value) {
        if (!value) failed_ = true;
        return value ? *value : QVariant();
    }

    // Reads the value whose start tag is the current token, through its end tag.
    QVariant readValue(int depth) {
        if (depth > PropertyListMaxDepth) return textValue(std::nullopt);
        const QStringView name = reader_.qualifiedName();
        if (name == u"dict") {
            QVariantMap map;
            while (true) {
                const auto token = next();
                if (token == QXmlStreamReader::EndElement) return map;
                if (token != QXmlStreamReader::StartElement || reader_.qualifiedName() != u"key")
                    return textValue(std::nullopt);
                const std::optional<QString> key = readText();
                if (!key || next() != QXmlStreamReader::StartElement) return textValue(std::nullopt);
                QVariant value = readValue(depth + 1);
                if (failed_) return {};
                map.insert(*key, value);
            }
        }
        if (name == u"array") {
            QVariantList list;
            while (true) {
                const auto token = next();
                if (token == QXmlStreamReader::EndElement) return list;
                if (token != QXmlStreamReader::StartElement) return textValue(std::nullopt);
                list.append(readValue(depth + 1));
                if (failed_) return {};
            }
        }
        if (name == u"true" || name == u"false") {
            const bool value = name == u"true";
            if (next() != QXmlStreamReader::EndElement) return textValue(std::nullopt);
            return value;
        }
        const std::optional<QString> text = [&]() -> std::optional<QString> {
            if (name == u"string" || name == u"integer" || name == u"real" || name == u"date" || name == u"data")
                return readText();
            return std::nullopt;
        }();
        if (!text) return textValue(std::nullopt);
        if (name == u"string") return *text;
        if (name == u"integer") return textValue(parseInteger(*text));
        if (name == u"real") {
            const auto real = parseReal(*text);
            return textValue(real ? std::optional<QVariant>(*real) : std::nullopt);
        }
        if (name == u"date") {
            const auto date = parseDate(*text);
            return textValue(date ? std::optional<QVariant>(*date) : std::nullopt);
        }
        const auto data = parseData(*text);
        return textValue(data ? std::optional<QVariant>(*data) : std::nullopt);
    }
};

// ---------------------------------------------------------------- binary reading

class BinaryPlistReader {
public:
    explicit BinaryPlistReader(const QByteArray& data)
        : d_(reinterpret_cast<const uchar*>(data.constData())), size_(quint64(data.size())) {}

    QVariant read() {
        // "bplist00", objects, the offset table, and a 32-byte trailer.
        if (size_ < 8 + 1 + 1 + 32) return {};
        const quint64 trailer = size_ - 32;
        offsetSize_ = d_[trailer + 6];
        refSize_ = d_[trailer + 7];
        quint64 top = 0, tableOffset = 0;
        if (!readUInt(trailer + 8, 8, objectCount_) || !readUInt(trailer + 16, 8, top) ||
            !readUInt(trailer + 24, 8, tableOffset))
            return {};
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return {};
        if (objectCount_ < 1 || objectCount_ > PropertyListMaxValues || top >= objectCount_) return {};
        if (tableOffset < 9 || tableOffset > trailer || objectCount_ * offsetSize_ > trailer - tableOffset) return {};
        tableOffset_ = tableOffset;
        state_.assign(objectCount_, Unread);
        values_.resize(objectCount_);
        expanded_.assign(objectCount_, 0);
        const QVariant value = readObject(top, 1);
        return failed_ ? QVariant() : value;
    }

private:
    enum State : quint8 { Unread, Reading, Read };

    const uchar* d_;
    quint64 size_;
    int offsetSize_ = 0, refSize_ = 0;
    quint64 objectCount_ = 0, tableOffset_ = 0;
    std::vector<State> state_;
    std::vector<QVariant> values_;
    std::vector<qint64> expanded_;
    bool failed_ = false;

    QVariant fail() {
        failed_ = true;
        return {};
    }

    // Objects lie between the header and the offset table.
    bool inObjects(quint64 at, quint64 length) const {
        return at >= 8 && at <= tableOffset_ && length <= tableOffset_ - at;
    }

    bool readUInt(quint64 at, int bytes, quint64& out) const {
        if (at > size_ || quint64(bytes) > size_ - at) return false;
        out = 0;
        for (int i = 0; i < bytes; ++i) out = (out << 8) | d_[at + i];
        return true;
    }

    // The count in a marker's low nibble, or in the integer object that follows it.
    bool readCount(quint64 at, quint64& count, quint64& start) const {
        const int nibble = d_[at] & 0x0F;
        if (nibble != 0x0F) {
            count = quint64(nibble);
            start = at + 1;
            return true;
        }
        if (!inObjects(at + 1, 1)) return false;
        const uchar marker = d_[at + 1];
        if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3) return false;
        const int bytes = 1 << (marker & 0x0F);
        if (!inObjects(at + 2, quint64(bytes)) || !readUInt(at + 2, bytes, count)) return false;
        if (count > tableOffset_) return false;  // also catches a negative 8-byte count
        start = at + 2 + quint64(bytes);
        return true;
    }

    bool readRef(quint64 at, quint64& ref) const {
        return inObjects(at, quint64(refSize_)) && readUInt(at, refSize_, ref) && ref < objectCount_;
    }

    QVariant readObject(quint64 ref, int depth) {
        if (failed_) return {};
        if (state_[ref] == Read) return values_[ref];
        if (state_[ref] == Reading || depth > PropertyListMaxDepth) return fail();  // a cycle, or too deep
        state_[ref] = Reading;
        qint64 expanded = 1;
        QVariant value = readObjectAt(ref, depth, expanded);
        if (failed_) return {};
        state_[ref] = Read;
        values_[ref] = value;
        expanded_[ref] = expanded;
        return value;
    }

    // Counts what a shared object expands to, so that a small file cannot stand for
    // an enormous tree once written out or walked.
    bool addExpanded(qint64& total, quint64 child) {
        total += expanded_[child];
        return total <= PropertyListMaxValues;
    }

    QVariant readObjectAt(quint64 ref, int depth, qint64& expanded) {
        quint64 at = 0;
        if (!readUInt(tableOffset_ + ref * quint64(offsetSize_), offsetSize_, at) || !inObjects(at, 1)) return fail();
        const uchar marker = d_[at];
        const int nibble = marker & 0x0F;
        switch (marker >> 4) {
        case 0x0:
            if (marker == 0x08) return false;
            if (marker == 0x09) return true;
            return fail();
        case 0x1: {
            if (nibble > 4) return fail();
            const int bytes = 1 << nibble;
            if (!inObjects(at + 1, quint64(bytes))) return fail();
            if (bytes == 16) {
                // Sixteen bytes: the value must fit in 64 bits, signed or unsigned.
                quint64 high = 0, low = 0;
                readUInt(at + 1, 8, high);
                readUInt(at + 9, 8, low);
                if (high == 0) {
                    if (low > quint64(std::numeric_limits<qint64>::max())) return QVariant::fromValue(low);
                    return QVariant::fromValue(qint64(low));
                }
                if (high == ~quint64(0) && qint64(low) < 0) return QVariant::fromValue(qint64(low));
                return fail();
            }
            quint64 value = 0;
            readUInt(at + 1, bytes, value);
            // Shorter integers are unsigned; the 8-byte form is signed.
            return QVariant::fromValue(qint64(value));
        }
        case 0x2: {
            if (nibble != 2 && nibble != 3) return fail();
            const int bytes = 1 << nibble;
            quint64 bits = 0;
            if (!inObjects(at + 1, quint64(bytes))) return fail();
            readUInt(at + 1, bytes, bits);
            if (bytes == 4) {
                float f;
                const quint32 b32 = quint32(bits);
                std::memcpy(&f, &b32, 4);
                return double(f);
            }
            double v;
            std::memcpy(&v, &bits, 8);
            return v;
        }
        case 0x3: {
            if (marker != 0x33 || !inObjects(at + 1, 8)) return fail();
            quint64 bits = 0;
            readUInt(at + 1, 8, bits);
            double seconds;
            std::memcpy(&seconds, &bits, 8);
            if (!std::isfinite(seconds)) return fail();
            const double msecs = std::round(seconds * 1000.0) + double(ReferenceDateMSecs);
            constexpr double limit = 4e17;  // far beyond the clamped years, well inside qint64
            return clampedUtcDate(qint64(std::clamp(msecs, -limit, limit)));
        }
        case 0x4:
        case 0x5:
        case 0x6: {
            quint64 count = 0, start = 0;
            if (!readCount(at, count, start)) return fail();
            const quint64 unitBytes = (marker >> 4) == 0x6 ? 2 : 1;
            if (count > tableOffset_ || !inObjects(start, count * unitBytes)) return fail();
            const char* bytes = reinterpret_cast<const char*>(d_ + start);
            if ((marker >> 4) == 0x4) return QByteArray(bytes, qsizetype(count));
            if ((marker >> 4) == 0x5) return QString::fromLatin1(bytes, qsizetype(count));
            QString s(qsizetype(count), Qt::Uninitialized);
            for (quint64 i = 0; i < count; ++i)
                s[qsizetype(i)] = QChar(char16_t((d_[start + 2 * i] << 8) | d_[start + 2 * i + 1]));
            return s;
        }
        case 0xA:
        case 0xD: {
            const bool isDict = (marker >> 4) == 0xD;
            quint64 count = 0, start = 0;
            if (!readCount(at, count, start)) return fail();
            const quint64 refs = isDict ? 2 * count : count;
            if (!inObjects(start, refs * quint64(refSize_))) return fail();
            if (!isDict) {
                QVariantList list;
                list.reserve(qsizetype(count));
                for (quint64 i = 0; i < count; ++i) {
                    quint64 child = 0;
                    if (!readRef(start + i * quint64(refSize_), child)) return fail();
                    list.append(readObject(child, depth + 1));
                    if (failed_ || !addExpanded(expanded, child)) return fail();
                }
                return list;
            }
            QVariantMap map;
            for (quint64 i = 0; i < count; ++i) {
                quint64 keyRef = 0, valueRef = 0;
                if (!readRef(start + i * quint64(refSize_), keyRef) ||
                    !readRef(start + (count + i) * quint64(refSize_), valueRef))
                    return fail();
                const QVariant key = readObject(keyRef, depth + 1);
                if (failed_ || key.typeId() != QMetaType::QString) return fail();
                const QVariant value = readObject(valueRef, depth + 1);
                if (failed_ || !addExpanded(expanded, keyRef) || !addExpanded(expanded, valueRef)) return fail();
                map.insert(key.toString(), value);
            }
            return map;
        }
        default:  // unique ids, sets and reserved markers have no place in our lists
            return fail();
        }
    }
};

// ---------------------------------------------------------------- XML writing

bool isXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

void appendEscaped(QByteArray& out, QStringView text) {
    QString clean;
    clean.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            clean += c;
            clean += text[++i];
            continue;
        }
        if (c.isSurrogate() || !isXmlChar(c.unicode())) {
            clean += QChar(0xFFFD);
            continue;
        }
        switch (c.unicode()) {
        case u'&':
            clean += QLatin1StringView("&amp;");
            break;
        case u'<':
            clean += QLatin1StringView("&lt;");
            break;
        case u'>':
            clean += QLatin1StringView("&gt;");
            break;
        case u'\r':  // a reader would fold a bare carriage return into a line feed
            clean += QLatin1StringView("&#13;");
            break;
        default:
            clean += c;
        }
    }
    out += clean.toUtf8();
}

template <typename T>
QByteArray shortestReal(T value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "+infinity" : "-infinity";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QByteArray(buffer, result.ptr - buffer);
}

class XmlPlistWriter {
public:
    QByteArray out;

    bool write(const QVariant& value, int depth) {
        if (depth > PropertyListMaxDepth) return false;
        const int type = value.typeId();
        const QByteArray tabs(depth - 1, '\t');
        out += tabs;
        if (type == QMetaType::QVariantMap) {
            const QVariantMap map = value.toMap();
            if (map.isEmpty()) {
                out += "<dict/>\n";
                return true;
            }
            out += "<dict>\n";
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                out += tabs + "\t<key>";
                appendEscaped(out, it.key());
                out += "</key>\n";
                if (!write(it.value(), depth + 1)) return false;
            }
            out += tabs + "</dict>\n";
            return true;
        }
        if (type == QMetaType::QVariantList || type == QMetaType::QStringList) {
            const QVariantList list = value.toList();
            if (list.isEmpty()) {
                out += "<array/>\n";
                return true;
            }
            out += "<array>\n";
            for (const QVariant& element : list)
                if (!write(element, depth + 1)) return false;
            out += tabs + "</array>\n";
            return true;
        }
        if (type == QMetaType::QString) {
            out += "<string>";
            appendEscaped(out, value.toString());
            out += "</string>\n";
            return true;
        }
        if (type == QMetaType::Bool) {
            out += value.toBool() ? "<true/>\n" : "<false/>\n";
            return true;
        }
        if (isIntegerType(type)) {
            out += "<integer>";
            out += type == QMetaType::ULongLong || type == QMetaType::ULong ? QByteArray::number(value.toULongLong())
                                                                            : QByteArray::number(value.toLongLong());
            out += "</integer>\n";
            return true;
        }
        if (type == QMetaType::Double || type == QMetaType::Float) {
            out += "<real>";
            out += type == QMetaType::Float ? shortestReal(value.toFloat()) : shortestReal(value.toDouble());
            out += "</real>\n";
            return true;
        }
        if (type == QMetaType::QDateTime) {
            const QDateTime date = value.toDateTime();
            if (!date.isValid()) return false;
            out += "<date>";
            out += clampedUtcDate(date.toMSecsSinceEpoch()).toString(u"yyyy-MM-ddTHH:mm:ssZ").toLatin1();
            out += "</date>\n";
            return true;
        }
        if (type == QMetaType::QByteArray) {
            // Base64 in lines of 68 characters at the element's indentation.
            const QByteArray base64 = value.toByteArray().toBase64();
            out += "<data>\n";
            for (qsizetype i = 0; i < base64.size(); i += 68) out += tabs + base64.mid(i, 68) + '\n';
            out += tabs + "</data>\n";
            return true;
        }
        return false;
    }
};

bool checkKinds(const QVariant& value, int depth) {
    if (depth > PropertyListMaxDepth) return false;
    const int type = value.typeId();
    if (type == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            if (!checkKinds(it.value(), depth + 1)) return false;
        return true;
    }
    if (type == QMetaType::QVariantList) {
        for (const QVariant& element : value.toList())
            if (!checkKinds(element, depth + 1)) return false;
        return true;
    }
    if (type == QMetaType::QDateTime) return value.toDateTime().isValid();
    return type == QMetaType::QStringList || type == QMetaType::QString || type == QMetaType::Bool ||
           isIntegerType(type) || type == QMetaType::Double || type == QMetaType::Float ||
           type == QMetaType::QByteArray;
}

}  // namespace

QVariant propertyListFromData(const QByteArray& data, PropertyListFormat* format) {
    if (data.startsWith("bplist00")) {
        if (format) *format = PropertyListFormat::Binary;
        return BinaryPlistReader(data).read();
    }
    if (format) *format = PropertyListFormat::XML;
    return XmlPlistReader(data).read();
}

bool isPropertyList(const QVariant& value) { return checkKinds(value, 1); }

QByteArray xmlDataFromPropertyList(const QVariant& value) {
    XmlPlistWriter writer;
    writer.out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n";
    if (!writer.write(value, 1)) return {};
    writer.out += "</plist>\n";
    return writer.out;
}

QVariant propertyListFromFile(const QString& path, PropertyListFormat* format) {
    QFile file;
    if (!openRegularFile(path, file)) return {};
    // Read in pieces: a read of the largest size at once would reserve all of it for
    // every small file.
    QByteArray data;
    char piece[64 * 1024];
    while (data.size() <= PropertyListMaxFileSize) {
        const qint64 n = file.read(piece, sizeof piece);
        if (n < 0) return {};
        if (n == 0) break;
        data.append(piece, n);
    }
    if (data.size() > PropertyListMaxFileSize) return {};
    return propertyListFromData(data, format);
}

bool writePropertyListToFile(const QVariant& value, const QString& path, bool atomically, bool ownerOnly,
                             LinkFollowing links) {
    const QByteArray data = xmlDataFromPropertyList(value);
    if (data.isNull()) return false;
    return writeDataToFile(data, path, atomically, ownerOnly, links);
}

}  // namespace orvel

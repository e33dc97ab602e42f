#include "platform/PropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <vector>

using namespace orvel;

namespace {

QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

QVariant roundTrip(const QVariant& value) {
    const QByteArray xml = xmlDataFromPropertyList(value);
    EXPECT_FALSE(xml.isNull());
    return propertyListFromData(xml);
}

// Compares values as the reader gives them back (integers widened to qint64,
// reals to double, string lists as lists).
bool samePlist(const QVariant& a, const QVariant& b) {
    if (a.typeId() == QMetaType::QVariantMap) {
        if (b.typeId() != QMetaType::QVariantMap) return false;
        const QVariantMap ma = a.toMap(), mb = b.toMap();
        if (ma.keys() != mb.keys()) return false;
        for (auto it = ma.cbegin(); it != ma.cend(); ++it)
            if (!samePlist(it.value(), mb.value(it.key()))) return false;
        return true;
    }
    if (a.typeId() == QMetaType::QVariantList || a.typeId() == QMetaType::QStringList) {
        if (b.typeId() != QMetaType::QVariantList) return false;
        const QVariantList la = a.toList(), lb = b.toList();
        if (la.size() != lb.size()) return false;
        for (qsizetype i = 0; i < la.size(); ++i)
            if (!samePlist(la[i], lb[i])) return false;
        return true;
    }
    if (a.typeId() == QMetaType::Double || a.typeId() == QMetaType::Float) {
        if (b.typeId() != QMetaType::Double) return false;
        const double x = a.toDouble(), y = b.toDouble();
        return (std::isnan(x) && std::isnan(y)) || x == y;
    }
    if (a.typeId() == QMetaType::Int || a.typeId() == QMetaType::LongLong)
        return b.typeId() == QMetaType::LongLong && a.toLongLong() == b.toLongLong();
    return a.typeId() == b.typeId() && a == b;
}

// A small binary property-list builder: one-byte object references, objects in order.
struct Binary {
    std::vector<QByteArray> objects;
    int refSize = 1;

    static QByteArray withCount(uchar kind, quint64 count) {
        QByteArray out;
        if (count < 15) return out.append(char(kind << 4 | count));
        out.append(char(kind << 4 | 0xF));
        out.append(char(0x13));
        for (int i = 7; i >= 0; --i) out.append(char(count >> (8 * i)));
        return out;
    }
    int add(const QByteArray& encoded) {
        objects.push_back(encoded);
        return int(objects.size()) - 1;
    }
    int integer(qint64 v) {
        QByteArray out(1, char(0x13));
        for (int i = 7; i >= 0; --i) out.append(char(quint64(v) >> (8 * i)));
        return add(out);
    }
    int ascii(const QByteArray& s) { return add(withCount(5, quint64(s.size())) + s); }
    int utf16(const QString& s) {
        QByteArray out = withCount(6, quint64(s.size()));
        for (QChar c : s) out.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
        return add(out);
    }
    int real(double v) {
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        QByteArray out(1, char(0x23));
        for (int i = 7; i >= 0; --i) out.append(char(bits >> (8 * i)));
        return add(out);
    }
    int date(double seconds) {
        const int at = real(seconds);
        objects[at][0] = char(0x33);
        return at;
    }
    int boolean(bool v) { return add(QByteArray(1, v ? char(0x09) : char(0x08))); }
    int data(const QByteArray& d) { return add(withCount(4, quint64(d.size())) + d); }
    QByteArray refs(std::initializer_list<int> list) const {
        QByteArray out;
        for (int r : list) out.append(char(r));
        return out;
    }
    int array(std::initializer_list<int> list) { return add(withCount(0xA, list.size()) + refs(list)); }
    int dict(std::initializer_list<int> keys, std::initializer_list<int> values) {
        return add(withCount(0xD, keys.size()) + refs(keys) + refs(values));
    }
    // Adds an object whose references are given later (for cycles).
    int placeholder() { return add(QByteArray()); }

    QByteArray build(int top, quint64 objectCountOverride = 0) const {
        QByteArray out("bplist00");
        std::vector<quint64> offsets;
        for (const QByteArray& o : objects) {
            offsets.push_back(quint64(out.size()));
            out += o;
        }
        const quint64 table = quint64(out.size());
        for (quint64 o : offsets) out.append(char(o >> 8)).append(char(o & 0xFF));
        QByteArray trailer(6, '\0');
        trailer.append(char(2)).append(char(refSize));
        auto be64 = [&](quint64 v) {
            for (int i = 7; i >= 0; --i) trailer.append(char(v >> (8 * i)));
        };
        be64(objectCountOverride ? objectCountOverride : objects.size());
        be64(quint64(top));
        be64(table);
        return out + trailer;
    }
};

}  // namespace

TEST(PropertyList, XmlRoundTripOfEveryKind) {
    const QVariant cases[] = {
        QStringLiteral("plain"),
        QString(),
        QStringLiteral("a & b < c > d \"quoted\" 'single'"),
        QStringLiteral("line\r\nbreaks\rand\ttabs"),
        QString::fromUtf8("Ümlaut, 日本語 and 😀"),
        QStringLiteral("]]> and &amp; stay text"),
        QVariant::fromValue(qint64(0)),
        QVariant::fromValue(std::numeric_limits<qint64>::min()),
        QVariant::fromValue(std::numeric_limits<qint64>::max()),
        QVariant::fromValue(std::numeric_limits<quint64>::max()),
        QVariant(42),
        QVariant(0.1),
        QVariant(-2.5e-300),
        QVariant(1e300),
        QVariant(std::numeric_limits<double>::infinity()),
        QVariant(-std::numeric_limits<double>::infinity()),
        QVariant(std::numeric_limits<double>::quiet_NaN()),
        QVariant(true),
        QVariant(false),
        QVariant(utc(2001, 1, 1)),
        QVariant(utc(1969, 7, 20, 20, 17, 40)),
        QVariant(utc(9999, 12, 31, 23, 59, 59)),
        QVariant(QByteArray()),
        QVariant(QByteArray("\x00\x01\xff", 3)),
        QVariant(QByteArray(1000, '\x5a')),
        QVariant(QVariantList{}),
        QVariant(QVariantMap{}),
        QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b")}),
        QVariant(QVariantList{
            QVariantMap{{QStringLiteral("URL"), QStringLiteral("http://example.com/cam.jpg")},
                        {QStringLiteral("Interval"), 30.5},
                        {QStringLiteral("Frame"), QVariantList{1, 2, 300, 400}},
                        {QStringLiteral("Shadow"), true},
                        {QStringLiteral("Data"), QByteArray("abc")},
                        {QStringLiteral("When"), utc(2024, 2, 29, 12, 0, 1)},
                        {QStringLiteral("Nested"), QVariantMap{{QStringLiteral("deep"), QVariantList{QVariantMap{}}}}}},
            QVariantMap{{QStringLiteral("a & <b>"), QVariantList{}}},
        }),
    };
    for (const QVariant& value : cases) {
        const QVariant back = roundTrip(value);
        EXPECT_TRUE(samePlist(value.typeId() == QMetaType::QString && value.toString().isNull() ? QVariant(QString(""))
                                                                                                  : value,
                              back))
            << xmlDataFromPropertyList(value).toStdString();
    }
    // A float is written in its own shortest form.
    EXPECT_EQ(roundTrip(QVariant(0.1f)).toDouble(), 0.1);
}

TEST(PropertyList, WritesTheStandardXmlText) {
    const QVariantMap value{{QStringLiteral("B"), QVariantList{1, QStringLiteral("x&y")}},
                            {QStringLiteral("A"), QByteArray("hello")},
                            {QStringLiteral("C"), QVariantMap{}},
                            {QStringLiteral("D"), 1.5},
                            {QStringLiteral("E"), utc(2020, 5, 17, 8, 9, 10)}};
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n"
        "<dict>\n"
        "\t<key>A</key>\n"
        "\t<data>\n"
        "\taGVsbG8=\n"
        "\t</data>\n"
        "\t<key>B</key>\n"
        "\t<array>\n"
        "\t\t<integer>1</integer>\n"
        "\t\t<string>x&amp;y</string>\n"
        "\t</array>\n"
        "\t<key>C</key>\n"
        "\t<dict/>\n"
        "\t<key>D</key>\n"
        "\t<real>1.5</real>\n"
        "\t<key>E</key>\n"
        "\t<date>2020-05-17T08:09:10Z</date>\n"
        "</dict>\n"
        "</plist>\n";
    EXPECT_EQ(xmlDataFromPropertyList(value), expected);
}

TEST(PropertyList, ReadsWhatOtherWritersProduce) {
    // No wrapper, comments, CDATA, character references, a UTF-16 document, a fraction of a second.
    EXPECT_EQ(propertyListFromData("<string>bare</string>"), QVariant(QStringLiteral("bare")));
    EXPECT_EQ(propertyListFromData("<?xml version=\"1.0\"?><!-- c --><plist><string>a<![CDATA[<b>]]>&#x41;&#66;"
                                   "</string></plist>"),
              QVariant(QStringLiteral("a<b>AB")));
    EXPECT_EQ(propertyListFromData("<plist><integer> -12 </integer></plist>").toLongLong(), -12);
    EXPECT_EQ(propertyListFromData("<plist><date>2001-01-01T00:00:00.5Z</date></plist>").toDateTime(),
              QDateTime(QDate(2001, 1, 1), QTime(0, 0, 0, 500), Qt::UTC));
    EXPECT_EQ(propertyListFromData("<plist><data>aGVs\n\t bG8=</data></plist>").toByteArray(), QByteArray("hello"));
    const QString utf16Doc = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><plist><string>é</string></plist>");
    QByteArray utf16("\xff\xfe");
    utf16.append(reinterpret_cast<const char*>(utf16Doc.utf16()), utf16Doc.size() * 2);
    EXPECT_EQ(propertyListFromData(utf16), QVariant(QStringLiteral("é")));
    EXPECT_FALSE(propertyListFromData("<plist version=\"1.0\"></plist>").isValid());
}

TEST(PropertyList, MalformedXmlGivesNull) {
    const char* cases[] = {
        "",
        "not xml at all",
        "<plist><string>open</plist>",
        "<plist><integer>12x</integer></plist>",
        "<plist><integer>18446744073709551616</integer></plist>",
        "<plist><integer>-9223372036854775809</integer></plist>",
        "<plist><integer></integer></plist>",
        "<plist><real>1.5.5</real></plist>",
        "<plist><real>0x1p3</real></plist>",
        "<plist><date>2001-13-01T00:00:00Z</date></plist>",
        "<plist><date>yesterday</date></plist>",
        "<plist><data>!!!!</data></plist>",
        "<plist><dict><string>a</string></dict></plist>",
        "<plist><dict><key>a</key></dict></plist>",
        "<plist><dict><key>a<b/></key><true/></dict></plist>",
        "<plist><array><key>a</key></array></plist>",
        "<plist><unknown/></plist>",
        "<plist>text<true/></plist>",
        "<plist><true/><false/></plist>",
        "<plist><true>yes</true></plist>",
        "<plist><string>a<b/></string></plist>",
        "<plist><true/></plist><plist/>",
        "<plist><true/></plist>trailing",
        "<plist><string>&unknown;</string></plist>",
        "<!DOCTYPE plist SYSTEM \"plist.dtd\"><plist><string>&external;</string></plist>",
    };
    for (const char* text : cases) EXPECT_FALSE(propertyListFromData(QByteArray(text)).isValid()) << text;
}

TEST(PropertyList, EntityDeclarationsAreRefused) {
    const QByteArray laughs =
        "<?xml version=\"1.0\"?>\n"
        "<!DOCTYPE plist [\n"
        " <!ENTITY a \"aaaaaaaaaa\">\n"
        " <!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n"
        " <!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
        "]>\n"
        "<plist><string>&c;</string></plist>";
    EXPECT_FALSE(propertyListFromData(laughs).isValid());
    const QByteArray unused = "<!DOCTYPE plist [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><plist><true/></plist>";
    EXPECT_FALSE(propertyListFromData(unused).isValid());
}

TEST(PropertyList, NestingIsBounded) {
    auto nested = [](int depth) {
        QByteArray text = "<plist>";
        for (int i = 0; i < depth; ++i) text += "<array>";
        for (int i = 0; i < depth; ++i) text += "</array>";
        return text + "</plist>";
    };
    EXPECT_TRUE(propertyListFromData(nested(PropertyListMaxDepth)).isValid());
    EXPECT_FALSE(propertyListFromData(nested(PropertyListMaxDepth + 1)).isValid());
    EXPECT_FALSE(propertyListFromData(nested(10000)).isValid());

    QVariant deep = QVariantList{};
    for (int i = 0; i < PropertyListMaxDepth + 5; ++i) deep = QVariantList{deep};
    EXPECT_TRUE(xmlDataFromPropertyList(deep).isNull());
    EXPECT_FALSE(isPropertyList(deep));
}

TEST(PropertyList, WriterRefusesWhatIsNoPropertyList) {
    const QVariant cases[] = {
        QVariant(),
        QVariant(QUrl(QStringLiteral("http://x/"))),
        QVariant(QVariantList{1, QVariant()}),
        QVariant(QVariantMap{{QStringLiteral("k"), QVariant::fromValue(QUrl())}}),
        QVariant(QDateTime()),
    };
    for (const QVariant& value : cases) {
        EXPECT_FALSE(isPropertyList(value));
        EXPECT_TRUE(xmlDataFromPropertyList(value).isNull());
    }
    // Characters that XML cannot carry become U+FFFD; the rest survives.
    const QString odd = QStringLiteral("a") + QChar(0x01) + QChar(0xD800) + QStringLiteral("b") + QChar(0xFFFF);
    EXPECT_EQ(roundTrip(odd).toString(), QStringLiteral("a\uFFFD\uFFFDb\uFFFD"));
}

TEST(PropertyList, ReadsBinaryLists) {
    Binary b;
    const int kInt = b.ascii("Int"), kStr = b.ascii("Str"), kReal = b.ascii("Real"), kTrue = b.ascii("True"),
              kDate = b.ascii("Date"), kData = b.ascii("Data"), kList = b.ascii("List");
    const int vInt = b.integer(-5), vStr = b.utf16(QString::fromUtf8("Grüße 😀")), vReal = b.real(2.25),
              vTrue = b.boolean(true), vDate = b.date(86400.5), vData = b.data(QByteArray("\x01\x02", 2));
    const int small = b.add(QByteArray("\x10\xff", 2));  // one-byte integers are unsigned
    const int big = b.add(QByteArray("\x14\0\0\0\0\0\0\0\0\xff\xff\xff\xff\xff\xff\xff\xff", 17));
    const int shared = b.ascii("twice");
    const int vList = b.array({small, big, shared, shared});
    const int top = b.dict({kInt, kStr, kReal, kTrue, kDate, kData, kList}, {vInt, vStr, vReal, vTrue, vDate, vData, vList});
    PropertyListFormat format = PropertyListFormat::XML;
    const QVariant value = propertyListFromData(b.build(top), &format);
    EXPECT_EQ(format, PropertyListFormat::Binary);
    const QVariantMap expected{
        {QStringLiteral("Int"), QVariant::fromValue(qint64(-5))},
        {QStringLiteral("Str"), QString::fromUtf8("Grüße 😀")},
        {QStringLiteral("Real"), 2.25},
        {QStringLiteral("True"), true},
        {QStringLiteral("Date"), QDateTime(QDate(2001, 1, 2), QTime(0, 0, 0, 500), Qt::UTC)},
        {QStringLiteral("Data"), QByteArray("\x01\x02", 2)},
        {QStringLiteral("List"), QVariantList{QVariant::fromValue(qint64(255)),
                                              QVariant::fromValue(std::numeric_limits<quint64>::max()),
                                              QStringLiteral("twice"), QStringLiteral("twice")}},
    };
    EXPECT_TRUE(samePlist(expected, value)) << xmlDataFromPropertyList(value).toStdString();
    // Written again as XML and read back, nothing changes but the date's fraction.
    EXPECT_EQ(propertyListFromData(xmlDataFromPropertyList(value)).toMap().value(QStringLiteral("Str")),
              expected.value(QStringLiteral("Str")));
}

TEST(PropertyList, BrokenBinaryListsGiveNull) {
    struct Case {
        const char* what;
        QByteArray data;
    };
    std::vector<Case> cases;
    {
        Binary b;  // an array holding itself
        const int self = b.placeholder();
        b.objects[self] = Binary::withCount(0xA, 1) + QByteArray(1, char(self));
        cases.push_back({"cycle", b.build(self)});
    }
    {
        Binary b;  // a longer cycle through a dictionary
        const int key = b.ascii("k");
        const int outer = b.placeholder();
        const int inner = b.dict({key}, {outer});
        b.objects[outer] = Binary::withCount(0xA, 1) + QByteArray(1, char(inner));
        cases.push_back({"cycle through a dictionary", b.build(outer)});
    }
    {
        Binary b;
        const int list = b.add(Binary::withCount(0xA, 1) + QByteArray(1, char(9)));
        cases.push_back({"reference out of range", b.build(list)});
    }
    {
        Binary b;
        const int list = b.add(Binary::withCount(0xA, quint64(1) << 40));
        cases.push_back({"count beyond the data", b.build(list)});
    }
    {
        Binary b;
        const int s = b.add(Binary::withCount(6, 1000));
        cases.push_back({"string beyond the data", b.build(s)});
    }
    {
        Binary b;
        const int one = b.integer(1);
        const int d = b.dict({one}, {one});
        cases.push_back({"key that is not a string", b.build(d)});
    }
    {
        Binary b;
        const int t = b.boolean(true);
        cases.push_back({"top object out of range", b.build(t + 1)});
        cases.push_back({"object count beyond the table", b.build(t, 50)});
    }
    {
        Binary b;  // each level holds the one below twice: a few bytes standing for 2^40 values
        int level = b.boolean(true);
        for (int i = 0; i < 40; ++i) level = b.array({level, level});
        cases.push_back({"exponential sharing", b.build(level)});
    }
    {
        Binary b;
        const int uid = b.add(QByteArray("\x80\x01", 2));
        cases.push_back({"unique id", b.build(uid)});
        const int set = b.add(Binary::withCount(0xC, 0));
        cases.push_back({"set", b.build(set)});
        const int date = b.date(std::numeric_limits<double>::quiet_NaN());
        cases.push_back({"date that is no number", b.build(date)});
    }
    {
        Binary b;
        const QByteArray whole = b.build(b.boolean(true));
        cases.push_back({"truncated", whole.left(whole.size() - 1)});
        cases.push_back({"header only", QByteArray("bplist00")});
        QByteArray badOffset = whole;
        badOffset[badOffset.size() - 32 - 1] = char(0xF0);  // the one offset points into the table
        cases.push_back({"offset outside the objects", badOffset});
    }
    for (const Case& c : cases) EXPECT_FALSE(propertyListFromData(c.data).isValid()) << c.what;

    Binary b;  // deep but shared nesting within the bound reads
    int level = b.boolean(true);
    for (int i = 0; i < 16; ++i) level = b.array({level, level});
    EXPECT_TRUE(propertyListFromData(b.build(level)).isValid());
}

TEST(PropertyList, FilesAreWrittenWholeAndReadBack) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("state.plist"));
    const QVariant value = QVariantList{QVariantMap{{QStringLiteral("URL"), QStringLiteral("http://x/")}}};
    for (bool atomically : {true, false}) {
        ASSERT_TRUE(writePropertyListToFile(value, path, atomically, true));
        EXPECT_TRUE(samePlist(value, propertyListFromFile(path)));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_FALSE(writePropertyListToFile(QVariant(QUrl()), path));  // nothing written over the good file
    EXPECT_TRUE(samePlist(value, propertyListFromFile(path)));
    EXPECT_FALSE(writePropertyListToFile(value, dir.filePath(QStringLiteral("missing/folder/x.plist"))));
    EXPECT_FALSE(propertyListFromFile(dir.filePath(QStringLiteral("absent.plist"))).isValid());
}

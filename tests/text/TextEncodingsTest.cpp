#include "text/TextEncodings.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

using namespace orvel;

TEST(TextEncodings, SubstitutingDecodeReadsEveryByte) {
    struct Case {
        QByteArray bytes;
        StringEncoding encoding;
        QString text;  // null: no converter
    } cases[] = {
        {"a\xFF" "b\xC3", Encoding::UTF8, QStringLiteral("a\uFFFDb\uFFFD")},
        {"\xEF\xBB\xBF" "a", Encoding::UTF8, QStringLiteral("a")},
        // One U+FFFD per bad sequence, never ICU's U+001A for single bytes of a multi-byte code page.
        {"\x82\xA0\xFF" "a", Encoding::DOSJapanese, QStringLiteral("\u3042\uFFFDa")},
        {"\xA4\xA2\xFF" "a", Encoding::EUC_JP, QStringLiteral("\u3042\uFFFDa")},
        {"\x80", Encoding::ASCII, QStringLiteral("\uFFFD")},
        {QByteArray("a\0b", 3), Encoding::UTF16LE, QStringLiteral("a\uFFFD")},
        {"", Encoding::UTF8, QStringLiteral("")},
        {"abc", Encoding::MacArabic, QString()},
        {"abc", Encoding::KSC_5601_92_Johab, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString() + " in " + std::to_string(c.encoding));
        const QString text = decodeTextSubstituting(c.bytes, c.encoding);
        EXPECT_EQ(text.isNull(), c.text.isNull());
        EXPECT_EQ(text, c.text);
    }
    // Output longer than the input: the buffer grows.
    const QByteArray bad(10000, '\xFF');
    EXPECT_EQ(decodeTextSubstituting(bad, Encoding::UTF8), QString(10000, QChar(0xFFFD)));
}

// Code pages read through tables of their characters, the converter taking over at a
// sequence the tables don't hold (a bad one, or one of three bytes): the same text
// either way, strict and substituting.
TEST(TextEncodings, CodePagesAcrossTheirTables) {
    const QString ascii20 = QStringLiteral("abcdefghijklmnopqrst");
    struct Case {
        QByteArray bytes;
        StringEncoding encoding;
        QString substituted;
        bool strictFails;
    } cases[] = {
        {"abcdefghijklmnopqrst\x93\xFA\x96\x7B\xB1x", Encoding::DOSJapanese, ascii20 + u"\u65E5\u672C\uFF71x"_qs,
         false},
        {"abcdefghijklmnopqrst\x82\x20z", Encoding::DOSJapanese, ascii20 + u"\uFFFD z"_qs, true},
        {"abc\x93", Encoding::DOSJapanese, u"abc\uFFFD"_qs, true},
        {"0123456789abcdef", Encoding::DOSJapanese, u"0123456789abcdef"_qs, false},
        // This code page swaps three control codes, also inside long runs of ASCII.
        {"0123456789\x1A" "abcdefghijklmnopqrstuvwxyz\x7F" "0123456789abcdefghij\x1C", Encoding::DOSJapanese,
         u"0123456789\u001Cabcdefghijklmnopqrstuvwxyz\u001A0123456789abcdefghij\u007F"_qs, false},
        {"\xA4\xA2\x8F\xB0\xA1\xA4\xA2", Encoding::EUC_JP, u"\u3042\u4E02\u3042"_qs, false},
        {"\xB0\xA1 \xB0\xA1", Encoding::EUC_KR, u"\uAC00 \uAC00"_qs, false},
        {"\xC4\xE3\xBA\xC3", Encoding::GBK_95, u"\u4F60\u597D"_qs, false},
        {"\xA4\xA4\xA4\xE5", Encoding::Big5, u"\u4E2D\u6587"_qs, false},
        {"\x87\x40\xA4\xA4", Encoding::Big5_HKSCS_1999, u"\u43F0\u4E2D"_qs, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString() + " in " + std::to_string(c.encoding));
        EXPECT_EQ(decodeTextSubstituting(c.bytes, c.encoding), c.substituted);
        const QString strict = decodeText(c.bytes, c.encoding);
        EXPECT_EQ(strict.isNull(), c.strictFails);
        if (!c.strictFails) {
            EXPECT_EQ(strict, c.substituted);
        }
    }
}

namespace {

// The converter alone over the whole input: one U+FFFD for each bad sequence, or null
// at the first one when strict.
QString converterReading(const QByteArray& bytes, StringEncoding encoding, bool strict) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(icuConverterNameForEncoding(encoding), &status);
    const UConverterToUCallback substitute = [](const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                                                UConverterCallbackReason reason, UErrorCode* err) {
        if (reason > UCNV_IRREGULAR) return;
        static const UChar replacement = 0xFFFD;
        *err = U_ZERO_ERROR;
        ucnv_cbToUWriteUChars(args, &replacement, 1, 0, err);
    };
    ucnv_setToUCallBack(converter, strict ? UCNV_TO_U_CALLBACK_STOP : substitute, nullptr, nullptr, nullptr, &status);
    std::vector<UChar> out(static_cast<std::size_t>(bytes.size()) * 2 + 16);
    UChar* target = out.data();
    const char* source = bytes.constData();
    ucnv_toUnicode(converter, &target, out.data() + out.size(), &source, source + bytes.size(), nullptr, true, &status);
    ucnv_close(converter);
    return U_FAILURE(status) ? QString() : QString(reinterpret_cast<const QChar*>(out.data()), target - out.data());
}

}  // namespace

// The tables and the converter take turns on the same input (the converter reads what
// the tables don't hold, then hands back; in the two shifting encodings it reads on to
// the end): random mixes of ASCII runs, characters of every length, escapes in any
// order, stray high bytes and sequences cut short read exactly as the converter reads
// the whole input by itself, strict and substituting.
TEST(TextEncodings, TablesAndConverterTakingTurnsReadAsTheConverterAlone) {
    const QString sample = QStringLiteral("\u00E9\u00E7\u00F4\u00C0\u20AC\u00FF\u65E5\u672C\u8A9E\u4E2D\u6587"
                                          "\uD55C\uAD6D\u3042\uFF71\u0416\u00A7\u4E02\U0002000B\u43F0\u00CA\u0304");
    std::mt19937 random(56);
    for (StringEncoding encoding : {Encoding::GB_18030_2000, Encoding::DOSJapanese, Encoding::EUC_JP,
                                    Encoding::Big5_HKSCS_1999, Encoding::EUC_KR, Encoding::GBK_95,
                                    Encoding::WindowsLatin1, Encoding::WindowsCyrillic, Encoding::HZ_GB_2312,
                                    Encoding::ISO_2022_JP}) {
        // The sample's characters as this code page writes them (what it can't hold
        // becomes its substitute bytes, which serve as well).
        std::vector<QByteArray> pieces = {"~{", "~}", "~~", "~\n", "\x1B$B", "\x1B(B", "\x1B(J", "\x1B$@", "\x30\x21",
                                          "\x7E\x7E", "\r\n", "\x0E", "\x1B"};
        for (qsizetype i = 0; i < sample.size(); ++i) {
            const qsizetype length = sample.at(i).isHighSurrogate() ? 2 : 1;
            const QByteArray piece = encodeText(sample.mid(i, length), encoding).value_or(QByteArray("?"));
            if (!piece.isEmpty()) pieces.push_back(piece);
            i += length - 1;
        }
        for (int round = 0; round < 300; ++round) {
            QByteArray bytes;
            const int parts = 1 + static_cast<int>(random() % 40);
            for (int k = 0; k < parts; ++k) {
                const QByteArray& piece = pieces[random() % pieces.size()];
                switch (random() % 6) {
                case 0: bytes += QByteArray(1 + static_cast<int>(random() % 40), 'a' + char(random() % 26)); break;
                case 1: bytes += piece.left(std::max<qsizetype>(1, piece.size() - 1)); break;  // cut short
                case 2: bytes += char(0x80 + random() % 0x80); break;
                case 3: bytes += QByteArray(1 + static_cast<int>(random() % 300), char(0x80 + random() % 0x80)); break;
                default: bytes += piece.repeated(1 + static_cast<int>(random() % 5)); break;
                }
            }
            SCOPED_TRACE(bytes.toHex().toStdString() + " in " + std::to_string(encoding));
            ASSERT_EQ(decodeTextSubstituting(bytes, encoding), converterReading(bytes, encoding, false));
            const QString strict = decodeText(bytes, encoding), expected = converterReading(bytes, encoding, true);
            ASSERT_EQ(strict.isNull(), expected.isNull());
            ASSERT_EQ(strict, expected);
        }
    }
}

TEST(TextEncodings, ReferencesForWhatAnEncodingCannotHold) {
    EXPECT_EQ(encodeTextWithReferences(u"\u00E9\u20AC<", Encoding::ISOLatin1), QByteArray("\xE9&#8364;<"));
    EXPECT_EQ(encodeTextWithReferences(u"a\U0001F600", Encoding::ShiftJIS), QByteArray("a&#128512;"));
    EXPECT_EQ(encodeTextWithReferences(u"\u65E5", Encoding::EUC_JP), QByteArray("\xC6\xFC"));
    EXPECT_EQ(encodeTextWithReferences(QString(QChar(0xD800)), Encoding::UTF8), QByteArray("&#55296;"));
    EXPECT_EQ(encodeTextWithReferences(u"", Encoding::ASCII), QByteArray(""));
    EXPECT_FALSE(encodeTextWithReferences(u"a", Encoding::MacHebrew).has_value());
}

TEST(TextEncodings, WhatHasAConverter) {
    // ICU has none for these: they stay unsupported.
    for (StringEncoding e : {Encoding::MacArabic, Encoding::MacHebrew, Encoding::MacCroatian, Encoding::MacIcelandic,
                             Encoding::MacRomanian, Encoding::MacDevanagari, Encoding::MacInuit, Encoding::MacFarsi,
                             Encoding::WindowsKoreanJohab, Encoding::KSC_5601_92_Johab, Encoding::JIS_X0201_76,
                             Encoding::JIS_X0208_83, Encoding::JIS_X0208_90, Encoding::JIS_X0212_90,
                             Encoding::JIS_C6226_78, Encoding::ShiftJIS_X0213, Encoding::ISO_2022_JP_3,
                             Encoding::Big5_E, Encoding::Kamenicky, Encoding::KOI8_CS2}) {
        EXPECT_FALSE(isKnownEncoding(e)) << std::hex << e;
        EXPECT_EQ(icuConverterNameForEncoding(e), nullptr);
    }
    for (StringEncoding e : {Encoding::MacRoman, Encoding::MacGreek, Encoding::MacCyrillic, Encoding::MacTurkish,
                             Encoding::MacCentralEurRoman, Encoding::KSC_5601_87, Encoding::HZ_GB_2312,
                             Encoding::ISO_2022_KR, Encoding::ISO_2022_CN, Encoding::ISO_2022_CN_EXT}) {
        EXPECT_TRUE(isKnownEncoding(e)) << std::hex << e;
    }
    // Pages that name KS C 5601 hold the Windows Korean code page.
    EXPECT_EQ(decodeText("\xB0\xA1\x81\x41", Encoding::KSC_5601_87), QStringLiteral("\uAC00\uAC02"));
}

TEST(TextEncodingsThreads, ConcurrentConversionsKeepTheirOwnState) {
    // Stateful encodings (ISO-2022 shifts) in several threads at once, each thread
    // reusing its converters: no state may carry over from one text to the next.
    const QString japanese = QStringLiteral("\u65E5\u672C\u8A9E a \u3042");
    const std::optional<QByteArray> jis = encodeText(japanese, Encoding::ISO_2022_JP);
    ASSERT_TRUE(jis.has_value());
    const QByteArray cut = jis->left(jis->indexOf('a'));  // ends inside the two-byte shift
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                decodeTextSubstituting(cut, Encoding::ISO_2022_JP);
                if (decodeText(*jis, Encoding::ISO_2022_JP) != japanese) ++wrong;
                if (decodeTextSubstituting("\xA4\xA2", Encoding::EUC_JP) != QStringLiteral("\u3042")) ++wrong;
                if (encodeTextWithReferences(u"\u00E9\u20AC", Encoding::ISOLatin1) != QByteArray("\xE9&#8364;")) ++wrong;
                if (encodeText(u"\u20AC", Encoding::ISOLatin1).has_value()) ++wrong;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

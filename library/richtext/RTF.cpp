/*
 * Converts between RTF bytes and AttributedString in both directions. Reading walks the bytes once
 * with a stack of groups: an opening brace copies the current state, a closing brace drops the
 * copy, and decoded units go through put(), which sends them to the output or to a name or
 * instruction buffer according to the group's destination. Text gathers until its formatting key
 * changes and is then appended as one attributed run. Writing first collects the fonts and colours
 * of the range, because the header tables precede the text and runs refer to their entries by
 * index.
 */
#include "richtext/RTF.h"

#include "text/TextEncodings.h"

#include <QFont>
#include <QMap>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <utility>

namespace orvel {

namespace {

// In force until a header word such as \ansicpg, \mac or \pc replaces it.
constexpr int DefaultCodePage = 1252;

// ---- code pages ---------------------------------------------------------------------------------

StringEncoding encodingForCodePage(int codePage) {
    // Page numbers come straight from the document, so values without a case, 0 and negatives
    // included, read as Windows Latin 1, which is also what DefaultCodePage selects.
    switch (codePage) {
    case 437: return Encoding::DOSLatinUS;
    case 850: return Encoding::DOSLatin1;
    case 874: return Encoding::DOSThai;
    case 932: return Encoding::DOSJapanese;
    case 936: return Encoding::DOSChineseSimplif;
    case 949: return Encoding::DOSKorean;
    case 950: return Encoding::DOSChineseTrad;
    case 1250: return Encoding::WindowsLatin2;
    case 1251: return Encoding::WindowsCyrillic;
    case 1253: return Encoding::WindowsGreek;
    case 1254: return Encoding::WindowsLatin5;
    case 1255: return Encoding::WindowsHebrew;
    case 1256: return Encoding::WindowsArabic;
    case 1257: return Encoding::WindowsBalticRim;
    case 1258: return Encoding::WindowsVietnamese;
    case 10000: return Encoding::MacRoman;
    case 65001: return Encoding::UTF8;
    default: return Encoding::WindowsLatin1;
    }
}

// The code page of a font's character set; 0 for the document's own.
int codePageForCharset(int charset) {
    // For example \fcharset128 gives 932, which encodingForCodePage() turns into
    // Encoding::DOSJapanese. A result of 0 makes Reader::codePage() fall back to the page set by
    // the header.
    switch (charset) {
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return 0;
    }
}

// Bytes in a code page; bytes the code page does not read stand for themselves.
QString decodeBytes(const QByteArray& bytes, int codePage) {
    // The whole run is tried first because a character of a multi-byte page can span several
    // bytes; a null result means the run could not be decoded as a unit.
    QString text = decodeText(bytes, encodingForCodePage(codePage));
    if (!text.isNull()) return text;
    for (char b : bytes) {
        // The second attempt goes byte by byte, so one bad byte costs only itself among
        // single-byte characters. A byte 0xE9 that fails on its own becomes U+00E9.
        const QString one = decodeText(QByteArray(1, b), encodingForCodePage(codePage));
        text += one.isEmpty() ? QString(QChar(uchar(b))) : one;
    }
    return text;
}

// ---- reading ----------------------------------------------------------------------------------

struct CharFormat {
    int font = -1;  // a font number of the table; -1 for none
    // 24 half-points are 12 points. sizeSet records whether \fs gave a size, so that text without
    // any font information gets no font attribute in attributesFor().
    int halfPoints = 24;
    bool sizeSet = false;
    bool bold = false, italic = false, underline = false, strike = false;
    int foreground = 0, background = 0, underlineColor = 0;  // colour-table indexes, 0 automatic
    friend bool operator==(const CharFormat&, const CharFormat&) = default;
};

// The flag separates a style the document asked for from the defaults: attributesFor() attaches a
// paragraph style only when it is set, and \pard clears both together.
struct ParagraphFormat {
    ParagraphStyle style;
    bool set = false;
    friend bool operator==(const ParagraphFormat&, const ParagraphFormat&) = default;
};

// Where put() sends the units of a group. Inner groups inherit the value, so everything nested in
// a skipped group is skipped too.
enum class Destination { Text, Skip, FontTable, ColorTable, FieldInstruction, Attachment };

// The reader state that braces scope. Opening a group copies it and closing the group discards the
// copy, so a \b inside braces ends with them.
struct Group {
    CharFormat chars;
    ParagraphFormat paragraph;
    Destination destination = Destination::Text;
    // Inner groups inherit the destination but not this flag, so the closing work for a field
    // instruction or attachment is done once. In {\fldinst{HYPERLINK "x"}} the inner brace does
    // nothing and the outer one evaluates the instruction.
    bool ownsDestination = false;  // the destination began in this group
    int unicodeSkip = 1;
    QVariant link;       // the link of a field result
    // Stored on the group that encloses the instruction, from which the sibling \fldrslt group
    // inherits it.
    QVariant fieldLink;  // the link a field's instruction named
};

// What decides the attributes of emitted text.
struct TextKey {
    CharFormat chars;
    ParagraphFormat paragraph;
    QVariant link;
    TextAttachment attachment;
    friend bool operator==(const TextKey&, const TextKey&) = default;
};

struct FontEntry {
    QString family;
    int codePage = 0;
};

// Destinations whose text is not part of the document.
bool isSkippedDestination(const QByteArray& word) {
    // These words start a skipped group with or without a preceding \*. Entries such as falt and
    // panose occur inside font entries, where skipping them keeps their text out of the family
    // name.
    static const char* const skipped[] = {
        "stylesheet", "info",      "pict",     "object",  "header",     "headerl",   "headerr",     "headerf",
        "footer",     "footerl",   "footerr",  "footerf", "footnote",   "annotation", "atnid",      "atnauthor",
        "xe",         "tc",        "txe",      "listtable", "listoverridetable", "revtbl", "rsidtbl", "generator",
        "themedata",  "colorschememapping", "latentstyles", "datastore", "xmlnstbl", "filetbl", "pgdsctbl",
        "shp",        "shpinst",   "nonshppict", "bkmkstart", "bkmkend", "comment", "author", "title", "operator",
        "company",    "keywords",  "subject",  "doccomm", "category",   "manager",   "hlinkbase",   "userprops",
        "docvar",     "template",  "mmathPr",  "blipuid", "falt",       "panose",
    };
    for (const char* name : skipped) {
        if (word == name) return true;
    }
    return false;
}

// Text that does not parse as a Url stays a plain string, so the link survives in either form.
QVariant linkValue(const QString& text) {
    const Url url = Url::fromString(text);
    return url.isNull() ? QVariant(text) : QVariant::fromValue(url);
}

// The target of a HYPERLINK field instruction: its first quoted or bare argument, an
// anchor after \l written as "#anchor"; nothing for another field.
QVariant hyperlinkOf(const QString& instruction) {
    QStringView rest = QStringView(instruction).trimmed();
    if (!rest.startsWith(u"HYPERLINK", Qt::CaseInsensitive)) return {};
    // 9 is the length of HYPERLINK, already known to be there from the test above.
    rest = rest.sliced(9).trimmed();
    bool anchor = false;
    // Switches before the argument are dropped one at a time, and \l is remembered. For HYPERLINK
    // \l "top" the loop leaves "top" in its quotes with anchor true, and the result is the string
    // #top.
    while (rest.startsWith(u'\\')) {
        anchor = anchor || rest.startsWith(u"\\l");
        qsizetype end = 0;
        while (end < rest.size() && !rest[end].isSpace()) ++end;
        rest = rest.sliced(end).trimmed();
    }
    QString target;
    if (rest.startsWith(u'"')) {
        // Without a closing quote the argument runs to the end of the instruction. The length is
        // one less than the closing position because the opening quote is not part of it.
        const qsizetype close = rest.indexOf(u'"', 1);
        target = rest.sliced(1, (close < 0 ? rest.size() : close) - 1).toString();
    } else {
        qsizetype end = 0;
        while (end < rest.size() && !rest[end].isSpace()) ++end;
        target = rest.first(end).toString();
    }
    if (target.isEmpty()) return {};
    return anchor ? QVariant(QStringLiteral("#") + target) : linkValue(target);
}

// A single-use parser: run() consumes the input once and moves the result out. Bytes wait in
// bytes_ until they can be decoded together, and units wait in pending_ until their attributes
// change; both buffers have to be flushed before the state that interprets them changes.
class Reader {
public:
    // Only pointers into the input and a reference to the callback are kept, so both must outlive
    // the reader.
    Reader(const QByteArray& input, const rtf::AttachmentContents& attachments)
        : p_(input.constData()), end_(input.constData() + input.size()), attachments_(attachments) {}

    std::optional<AttributedString> run();

private:
    // Needs a non-empty stack; run() adds a base group before the first use and popGroup() leaves
    // at least two in place when it stops.
    Group& group() { return groups_.back(); }
    bool pushGroup();
    bool popGroup();  // false at the end of the document
    bool controlWord();
    void controlSymbol(char c);
    void word(const QByteArray& name, bool hasParameter, int parameter);
    void put(unichar u);
    void put(QStringView text) {
        for (QChar c : text) put(c.unicode());
    }
    void rawCharacter(char c);
    void flushBytes();
    void flushText();
    AttributedString::Attributes attributesFor(const TextKey& key) const;
    // The code page of bytes read now: a font table entry's name is in the entry's own
    // character set, text in its font's.
    int codePage() const {
        if (groups_.back().destination == Destination::FontTable)
            return fontCodePage_ > 0 ? fontCodePage_ : codePage_;
        const auto font = fonts_.find(groups_.back().chars.font);
        return font != fonts_.end() && font->codePage > 0 ? font->codePage : codePage_;
    }
    void endFontEntry();
    void skipFallback();

    const char* p_;
    const char* end_;
    const rtf::AttachmentContents& attachments_;
    QList<Group> groups_;
    bool ignorable_ = false;  // a "\*" came before the next control word
    // A brace also ends the skipping, whatever the count still is.
    int fallback_ = 0;        // units after \uN still to skip
    int codePage_ = DefaultCodePage;
    int defaultFont_ = -1;
    QByteArray bytes_;  // \'hh and 8-bit bytes not decoded yet

    // Keyed by the number given in the document, which need not be consecutive or start at 0.
    QMap<int, FontEntry> fonts_;
    int fontNumber_ = -1;
    QString fontName_;
    int fontCodePage_ = 0;
    QList<Color> colors_;
    // -1 means the component was not given since the last ";", which tells an automatic colour
    // from black.
    int red_ = -1, green_ = -1, blue_ = -1;
    QString instruction_;
    QString attachmentName_;
    TextAttachment attachment_;  // set while its character is emitted

    AttributedString output_;
    QString pending_;
    // Describes the units in pending_; put() replaces it only after flushing them.
    TextKey pendingKey_;
};

std::optional<AttributedString> Reader::run() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r' || *p_ == '\n')) ++p_;
    // Anything that does not open with {\rtf after leading white space is refused. Input that
    // merely breaks off later is accepted, and what was read up to there is returned.
    if (end_ - p_ < 5 || std::memcmp(p_, "{\\rtf", 5) != 0) return std::nullopt;
    // A base group below the document's own, so group() is valid before the first brace is read.
    groups_.append(Group());
    while (p_ < end_) {
        const char c = *p_;
        // Line breaks are not counted as fallback units; they drop through to the branch below
        // that ignores them.
        if (fallback_ > 0 && c != '{' && c != '}' && c != '\r' && c != '\n') {
            skipFallback();
            continue;
        }
        if (c == '{' || c == '}') fallback_ = 0;
        if (c == '{') {
            ++p_;
            // Pending bytes belong to the font of the group they were read in, so they are decoded
            // before the stack changes.
            flushBytes();
            if (!pushGroup()) return std::nullopt;
        } else if (c == '}') {
            ++p_;
            flushBytes();
            // Whatever follows the brace that closes the document is ignored.
            if (!popGroup()) break;
        } else if (c == '\\') {
            ++p_;
            if (!controlWord()) return std::nullopt;
        } else if (c == '\r' || c == '\n') {
            // Pending bytes are deliberately left alone here, so a double-byte character may be
            // split across two lines of the input.
            ++p_;
        } else {
            ++p_;
            if (uchar(c) >= 0x80) {
                // Kept undecoded, since the byte may be only the first half of a character in
                // pages such as 932.
                bytes_.append(c);
            } else {
                flushBytes();
                rawCharacter(c);
            }
        }
    }
    // Input can end without its closing brace, with bytes still waiting. They must be decoded
    // first because that adds to the pending text.
    flushBytes();
    flushText();
    return std::move(output_);
}

// One fallback unit after \uN: a character, a \'hh byte or a control word or symbol.
void Reader::skipFallback() {
    --fallback_;
    // An ordinary character is finished after this one step; a backslash needs a look at what
    // follows it.
    if (*p_++ != '\\' || p_ == end_) return;
    if (*p_ == '\'') {
        for (int i = 0; i < 3 && p_ < end_; ++i) ++p_;
    } else if (!std::isalpha(uchar(*p_))) {
        ++p_;
    } else {
        while (p_ < end_ && std::isalpha(uchar(*p_))) ++p_;
        if (p_ < end_ && *p_ == '-') ++p_;
        while (p_ < end_ && std::isdigit(uchar(*p_))) ++p_;
        // The space that delimits a control word is part of it and goes with it.
        if (p_ < end_ && *p_ == ' ') ++p_;
    }
}

bool Reader::pushGroup() {
    // The base group counts in size(), so exactly MaxRTFGroupDepth nested groups are accepted. One
    // more makes the whole read fail.
    if (groups_.size() > MaxRTFGroupDepth) return false;
    Group inner = group();
    // The copy inherits everything else, including the destination, the link and the font.
    inner.ownsDestination = false;
    groups_.append(std::move(inner));
    return true;
}

bool Reader::popGroup() {
    // The last two entries are the base group and the document's own group, which stay on the
    // stack so that the final flushes in run() still find a group.
    if (groups_.size() <= 2) return false;  // the document's own group closes
    const Group closed = groups_.takeLast();
    // Checked before ownership because each font usually sits in an inner group such as {\f0
    // Arial;}. This also stores an entry that lacks its ";"; after a ";" the name is already empty
    // and nothing happens.
    if (closed.destination == Destination::FontTable) endFontEntry();
    if (!closed.ownsDestination) return true;
    if (closed.destination == Destination::FieldInstruction) {
        // group() is now the enclosing group, since the closed one has been taken off the stack.
        group().fieldLink = hyperlinkOf(instruction_);
    } else if (closed.destination == Destination::Attachment && attachments_) {
        const QString name = attachmentName_.trimmed();
        // A name the callback has no contents for leaves no trace in the text.
        if (const std::optional<QByteArray> bytes = attachments_(name)) {
            // put() copies attachment_ into the text key, so it is set for this one character and
            // cleared straight after; otherwise the following text would carry the attachment too.
            // The character goes to the parent's destination and vanishes if that is skipped.
            attachment_ = TextAttachment(name, *bytes);
            put(AttachmentCharacter);
            attachment_ = TextAttachment();
        }
    }
    return true;
}

// Handles what follows a backslash, with p_ already past it. The result is false only when a \bin
// length does not fit the input, which makes run() give up.
bool Reader::controlWord() {
    if (p_ == end_) return true;
    const char c = *p_;
    // Handled before the flush below, so consecutive \'hh bytes collect in bytes_ and are decoded
    // together. With page 932, \'93\'fa reaches the decoder as two bytes in one call.
    if (c == '\'') {
        ++p_;
        int value = 0;
        for (int i = 0; i < 2; ++i) {
            const int digit = p_ < end_ ? hexDigitValue(char16_t(uchar(*p_))) : -1;
            if (digit < 0) return true;
            value = value * 16 + digit;
            ++p_;
        }
        bytes_.append(char(value));
        return true;
    }
    // The word or symbol may change the font, code page or destination, so earlier bytes are
    // decoded under the old state.
    flushBytes();
    if (!std::isalpha(uchar(c))) {
        ++p_;
        controlSymbol(c);
        return true;
    }
    const char* start = p_;
    while (p_ < end_ && std::isalpha(uchar(*p_))) ++p_;
    // The name is cut at 32 bytes, but p_ has passed all its letters.
    const QByteArray name(start, std::min<qsizetype>(p_ - start, 32));
    bool negative = false, hasParameter = false;
    qint64 parameter = 0;
    if (p_ < end_ && *p_ == '-') {
        negative = true;
        ++p_;
    }
    while (p_ < end_ && std::isdigit(uchar(*p_))) {
        hasParameter = true;
        // Capped at every digit, so a long run of digits cannot overflow and the final value fits
        // an int with either sign.
        parameter = std::min<qint64>(parameter * 10 + (*p_ - '0'), 1'000'000'000);
        ++p_;
    }
    // One space delimits the word and is not text; a second space would be.
    if (p_ < end_ && *p_ == ' ') ++p_;
    const int value = int(negative ? -parameter : parameter);
    if (name == "bin") {
        // Binary data of the given length follows; it belongs to no text.
        if (value < 0 || value > end_ - p_) return false;
        // The data is jumped over without being looked at, because it may contain braces and
        // backslashes.
        p_ += value;
        return true;
    }
    word(name, hasParameter, value);
    return true;
}

void Reader::controlSymbol(char c) {
    const bool star = c == '*';
    // A \* applies to what comes directly after it, so another symbol cancels it.
    if (!star) ignorable_ = false;
    switch (c) {
    case '*': ignorable_ = true; break;
    case '\\':
    case '{':
    // Escaped braces and backslashes are ordinary characters and do not touch the group stack.
    case '}': rawCharacter(c); break;
    case '~': put(0x00A0); break;
    case '_': put(0x2011); break;
    case '\t': put(u'\t'); break;
    case '\r':
    // A backslash before a line break ends the paragraph, unlike a bare line break, which run()
    // ignores.
    case '\n': put(u'\n'); break;
    default: break;  // optional hyphens, index marks
    }
}

void Reader::word(const QByteArray& name, bool hasParameter, int parameter) {
    Group& g = group();
    // Read and cleared together, so the mark reaches one word only.
    const bool ignorable = std::exchange(ignorable_, false);
    // A toggle without a number switches on: \b and \b1 give true, \b0 gives false.
    const bool on = !hasParameter || parameter != 0;
    const auto beginDestination = [&g](Destination destination) {
        g.destination = destination;
        g.ownsDestination = true;
    };
    CharFormat& chars = g.chars;
    ParagraphStyle& style = g.paragraph.style;
    const auto setParagraph = [&g] { g.paragraph.set = true; };

    if (name == "fonttbl") {
        beginDestination(Destination::FontTable);
    } else if (name == "colortbl") {
        beginDestination(Destination::ColorTable);
    } else if (name == "fldinst") {
        beginDestination(Destination::FieldInstruction);
        instruction_.clear();
    } else if (name == "gdattachment" && attachments_) {
        beginDestination(Destination::Attachment);
        attachmentName_.clear();
    } else if (name == "fldrslt") {
        // Copied into the group, so groups nested in the field result inherit the link. It is
        // empty when the instruction was not a hyperlink.
        g.link = g.fieldLink;
    } else if (isSkippedDestination(name) || ignorable) {
        // The destinations known above have already been matched, so {\*\fldinst ...} is read
        // while an unknown word after \* hides its group.
        beginDestination(Destination::Skip);
    } else if (name == "u") {
        // Units in every destination (font names too), followed by fallback units to skip.
        put(unichar(parameter < 0 ? parameter + 65536 : std::min(parameter, 0xFFFF)));
        fallback_ = g.unicodeSkip;
    } else if (name == "uc") {
        g.unicodeSkip = std::clamp(parameter, 0, 16);
    } else if (g.destination == Destination::FontTable) {
        if (name == "f") {
            // Inside the table \f starts an entry and does not select a font. The previous entry
            // is stored first, under its own number, in case it had no ";".
            endFontEntry();
            fontNumber_ = parameter;
            fontCodePage_ = 0;
        } else if (name == "fcharset") {
            fontCodePage_ = codePageForCharset(parameter);
        } else if (name == "cpg") {
            fontCodePage_ = parameter;
        }
    } else if (g.destination == Destination::ColorTable) {
        // Components are only noted here; the ";" in rawCharacter() makes the colour.
        const int component = std::clamp(parameter, 0, 255);
        if (name == "red") red_ = component;
        if (name == "green") green_ = component;
        if (name == "blue") blue_ = component;
    } else if (name == "ansi") {
        codePage_ = DefaultCodePage;
    } else if (name == "ansicpg") {
        // Stored unchecked, as encodingForCodePage() accepts any number.
        codePage_ = parameter;
    } else if (name == "mac") {
        codePage_ = 10000;
    } else if (name == "pc") {
        codePage_ = 437;
    } else if (name == "pca") {
        codePage_ = 850;
    } else if (name == "deff") {
        defaultFont_ = parameter;
        // Also selected at once, so text that never names a font uses the default. The number is
        // looked up in the table later, which allows \deff to precede \fonttbl.
        chars.font = parameter;
    } else if (name == "f") {
        chars.font = parameter;
    } else if (name == "fs") {
        if (parameter > 0) {
            // Zero and negative sizes are ignored, and large ones stop at 3276 half-points, which
            // is 1638 points.
            chars.halfPoints = std::min(parameter, 3276);
            chars.sizeSet = true;
        }
    } else if (name == "b") {
        chars.bold = on;
    } else if (name == "i") {
        chars.italic = on;
    } else if (name == "strike" || name == "striked") {
        chars.strike = on;
    } else if (name == "ulnone") {
        chars.underline = false;
    } else if (name == "ulc") {
        chars.underlineColor = parameter;
    } else if (name.startsWith("ul") && name.size() <= 10) {
        chars.underline = on;
    } else if (name == "cf") {
        chars.foreground = parameter;
    } else if (name == "cb" || name == "highlight") {
        chars.background = parameter;
    } else if (name == "plain") {
        chars = CharFormat();
        // Back to the document's default font and not to -1, which would mean no font.
        chars.font = defaultFont_;
    } else if (name == "pard") {
        g.paragraph = ParagraphFormat();
    } else if (name == "ql") {
        style.alignment = ParagraphStyle::Alignment::Left, setParagraph();
    } else if (name == "qr") {
        style.alignment = ParagraphStyle::Alignment::Right, setParagraph();
    } else if (name == "qc") {
        style.alignment = ParagraphStyle::Alignment::Center, setParagraph();
    } else if (name == "qj") {
        style.alignment = ParagraphStyle::Alignment::Justified, setParagraph();
    } else if (name == "sb") {
        // Distances are in twentieths of a point, so \sb240 is 12 points.
        style.paragraphSpacingBefore = parameter / 20.0, setParagraph();
    } else if (name == "sa") {
        style.paragraphSpacing = parameter / 20.0, setParagraph();
    } else if (name == "sl") {
        // A positive height is a minimum, a negative one exact.
        style.minimumLineHeight = std::abs(parameter) / 20.0;
        // \sl-480 sets both heights to 24 points, while \sl480 sets the minimum to 24 and leaves
        // the maximum at 0. Writer::paragraphFormat() relies on the same equality to choose the
        // sign.
        style.maximumLineHeight = parameter < 0 ? style.minimumLineHeight : 0.0;
        setParagraph();
    } else if (name == "par" || name == "sect" || name == "row") {
        put(u'\n');
    } else if (name == "line") {
        put(0x2028);
    } else if (name == "tab" || name == "cell") {
        put(u'\t');
    } else if (name == "page") {
        put(u'\f');
    } else {
        // Words for single characters. A word found neither here nor above has no effect, and the
        // text after it is read normally.
        static const std::pair<const char*, unichar> symbols[] = {
            {"emdash", 0x2014},    {"endash", 0x2013},    {"bullet", 0x2022},  {"lquote", 0x2018},
            {"rquote", 0x2019},    {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"emspace", 0x2003},
            {"enspace", 0x2002},   {"qmspace", 0x2005},   {"zwj", 0x200D},     {"zwnj", 0x200C},
        };
        for (const auto& [symbol, unit] : symbols) {
            if (name == symbol) put(unit);
        }
    }
}

// Takes unescaped 7-bit characters and escaped braces and backslashes. A ";" ends a table entry in
// the font and colour tables and is text elsewhere.
void Reader::rawCharacter(char c) {
    Group& g = group();
    if (c == ';' && g.destination == Destination::FontTable) {
        endFontEntry();
    } else if (c == ';' && g.destination == Destination::ColorTable) {
        // A ";" with no components before it adds a null colour, which keeps the indexes in step.
        // The table ";\red255;" gives a null colour at 0 and pure red at 1, with missing
        // components counted as 0.
        colors_.append(red_ < 0 && green_ < 0 && blue_ < 0
                           ? Color()
                           : Color::deviceRGB(std::max(red_, 0) / 255.0, std::max(green_, 0) / 255.0,
                                              std::max(blue_, 0) / 255.0));
        red_ = green_ = blue_ = -1;
    } else {
        put(c == '\t' ? u'\t' : unichar(uchar(c)));
    }
}

void Reader::flushBytes() {
    if (bytes_.isEmpty()) return;
    // The buffer is emptied before the text is put, and the code page is that of the group still
    // on top of the stack.
    const QByteArray bytes = std::exchange(bytes_, QByteArray());
    put(decodeBytes(bytes, codePage()));
}

void Reader::endFontEntry() {
    const QString family = fontName_.trimmed();
    // The first definition of a number wins, and an entry without a number or a name is dropped.
    if (fontNumber_ >= 0 && !family.isEmpty() && !fonts_.contains(fontNumber_))
        fonts_.insert(fontNumber_, {family, fontCodePage_});
    // The name is cleared even when nothing was stored, so it cannot leak into the next entry.
    fontName_.clear();
}

void Reader::put(unichar u) {
    Group& g = group();
    switch (g.destination) {
    case Destination::Text: {
        TextKey key{g.chars, g.paragraph, g.link, attachment_};
        // The old text has to be flushed under its old key before the new key is stored. As long
        // as the key stays equal, units extend the same run, even across group borders.
        if (!(key == pendingKey_)) {
            flushText();
            pendingKey_ = std::move(key);
        }
        pending_.append(QChar(u));
        break;
    }
    case Destination::FontTable: fontName_.append(QChar(u)); break;
    case Destination::FieldInstruction: instruction_.append(QChar(u)); break;
    case Destination::Attachment: attachmentName_.append(QChar(u)); break;
    case Destination::ColorTable:
    case Destination::Skip: break;
    }
}

void Reader::flushText() {
    if (pending_.isEmpty()) return;
    // Fonts and colours are looked up now and not when the words were read, so the tables must
    // already be filled.
    output_.append(AttributedString(pending_, attributesFor(pendingKey_)));
    pending_.clear();
}

// Turns a key into attributes, adding only those that the document set or that resolve to
// something.
AttributedString::Attributes Reader::attributesFor(const TextKey& key) const {
    AttributedString::Attributes attributes;
    const CharFormat& chars = key.chars;
    const auto font = fonts_.find(chars.font);
    if (font != fonts_.end() || chars.sizeSet || chars.bold || chars.italic) {
        // A number missing from the table still yields a font if size, bold or italic was given,
        // built on the application's default family.
        QFont f = font != fonts_.end() ? QFont(font->family) : QFont();
        f.setPointSizeF(chars.halfPoints / 2.0);
        f.setWeight(chars.bold ? QFont::Bold : QFont::Normal);
        f.setItalic(chars.italic);
        attributes.insert(FontAttributeName, QVariant::fromValue(f));
    }
    const auto color = [this](int index) -> QVariant {
        // Index 0 is automatic; like an index outside the table or a null entry, it adds no
        // attribute.
        if (index <= 0 || index >= colors_.size() || colors_[index].isNull()) return {};
        return QVariant::fromValue(colors_[index]);
    };
    const auto put = [&attributes](const QString& name, const QVariant& value) {
        if (value.isValid()) attributes.insert(name, value);
    };
    put(ForegroundColorAttributeName, color(chars.foreground));
    put(BackgroundColorAttributeName, color(chars.background));
    if (chars.underline) {
        attributes.insert(UnderlineStyleAttributeName, UnderlineStyleSingle);
        // The underline colour is dropped when the text is not underlined.
        put(UnderlineColorAttributeName, color(chars.underlineColor));
    }
    if (chars.strike) attributes.insert(StrikethroughStyleAttributeName, UnderlineStyleSingle);
    if (key.paragraph.set) attributes.insert(ParagraphStyleAttributeName, QVariant::fromValue(key.paragraph.style));
    put(LinkAttributeName, key.link);
    if (!key.attachment.isNull()) attributes.insert(AttachmentAttributeName, QVariant::fromValue(key.attachment));
    return attributes;
}

// ---- writing ----------------------------------------------------------------------------------

class Writer {
public:
    Writer(const AttributedString& text, Range range, const QHash<qsizetype, QString>* attachmentNames)
        : text_(text), range_(range), attachmentNames_(attachmentNames) {}
    QByteArray run();

private:
    void collectTables();
    void writeText(QStringView units);
    void writeUnit(unichar u);
    QByteArray characterFormat(const AttributedString::Attributes& attributes);
    QByteArray paragraphFormat(const AttributedString::Attributes& attributes) const;
    void writeSegment(qsizetype start, qsizetype end, const AttributedString::Attributes& attributes);
    int colorIndex(const QVariant& value) const;

    // The text and the name table are borrowed and must outlive the writer.
    const AttributedString& text_;
    Range range_;
    const QHash<qsizetype, QString>* attachmentNames_;
    QStringList fonts_;
    QList<Color> colors_;  // index 0 is the automatic colour
    QByteArray out_;
};

void Writer::collectTables() {
    colors_.append(Color());
    const QList<AttributedString::Run>& runs = text_.runs();
    for (qsizetype k = 0; k < runs.size(); ++k) {
        // Runs that only touch the range from outside are left out; a run that overlaps it partly
        // counts.
        if (runs[k].start >= range_.end() || text_.runEnd(k) <= range_.location) continue;
        const AttributedString::Attributes& a = runs[k].attributes;
        if (const std::optional<QFont> font = valueOf<QFont>(a.value(FontAttributeName))) {
            const QString family = font->family();
            if (!fonts_.contains(family)) fonts_.append(family);
        }
        for (const QString& name : {ForegroundColorAttributeName, BackgroundColorAttributeName,
                                    UnderlineColorAttributeName}) {
            const std::optional<Color> color = valueOf<Color>(a.value(name));
            if (color && !color->isNull() && !colors_.contains(*color)) colors_.append(*color);
        }
    }
}

int Writer::colorIndex(const QVariant& value) const {
    const std::optional<Color> color = valueOf<Color>(value);
    if (!color || color->isNull()) return 0;
    // The colour is in the list because collectTables() looked at the same three attributes over
    // the same range.
    return int(colors_.indexOf(*color));
}

void Writer::writeUnit(unichar u) {
    switch (u) {
    case u'\\': out_ += "\\\\"; return;
    case u'{': out_ += "\\{"; return;
    case u'}': out_ += "\\}"; return;
    case u'\t': out_ += "\\tab "; return;
    // The line break after \par ends the control word and is ignored when read back. Words written
    // in the middle of text need a space for the same purpose, or the next letter would join them.
    case u'\n': out_ += "\\par\n"; return;
    case 0x2028: out_ += "\\line "; return;
    default: break;
    }
    if (u >= 0x20 && u < 0x7F) {
        out_ += char(u);
    } else {
        // Signed 16-bit values, each followed by one fallback character.
        out_ += "\\u" + QByteArray::number(u >= 0x8000 ? int(u) - 65536 : int(u)) + '?';
    }
}

void Writer::writeText(QStringView units) {
    for (QChar c : units) writeUnit(c.unicode());
}

QByteArray Writer::characterFormat(const AttributedString::Attributes& a) {
    QByteArray format;
    if (const std::optional<QFont> font = valueOf<QFont>(a.value(FontAttributeName))) {
        // Qt reports -1 for a font sized in pixels, and such fonts are written as 12 points.
        const double points = font->pointSizeF() > 0 ? font->pointSizeF() : 12.0;
        format += "\\f" + QByteArray::number(fonts_.indexOf(font->family()));
        // Sizes are in half-points: 13.5 points give \fs27. The lower bound matters because the
        // reader ignores a size of 0.
        format += "\\fs" + QByteArray::number(std::max(1, int(std::lround(points * 2))));
        if (font->weight() >= QFont::Bold) format += "\\b";
        if (font->italic()) format += "\\i";
    }
    if (a.value(UnderlineStyleAttributeName).toInt() != UnderlineStyleNone) {
        format += "\\ul";
        if (const int c = colorIndex(a.value(UnderlineColorAttributeName))) format += "\\ulc" + QByteArray::number(c);
    }
    if (a.value(StrikethroughStyleAttributeName).toInt() != UnderlineStyleNone) format += "\\strike";
    if (const int c = colorIndex(a.value(ForegroundColorAttributeName))) format += "\\cf" + QByteArray::number(c);
    if (const int c = colorIndex(a.value(BackgroundColorAttributeName))) format += "\\cb" + QByteArray::number(c);
    // The space ends the last control word; without it a text starting with a digit would be read
    // as part of its number. With no format there is no word to end, and a space would become
    // text.
    if (!format.isEmpty()) format += ' ';
    return format;
}

QByteArray Writer::paragraphFormat(const AttributedString::Attributes& a) const {
    // Cancels what the previous paragraph set, since paragraph formats are written directly in the
    // document's group and would carry over.
    QByteArray format = "\\pard";
    const std::optional<ParagraphStyle> style = valueOf<ParagraphStyle>(a.value(ParagraphStyleAttributeName));
    if (!style) return format;
    switch (style->alignment) {
    case ParagraphStyle::Alignment::Left: format += "\\ql"; break;
    case ParagraphStyle::Alignment::Right: format += "\\qr"; break;
    case ParagraphStyle::Alignment::Center: format += "\\qc"; break;
    case ParagraphStyle::Alignment::Justified: format += "\\qj"; break;
    case ParagraphStyle::Alignment::Natural: break;
    }
    const auto twips = [](double points) { return QByteArray::number(std::lround(points * 20)); };
    if (style->paragraphSpacingBefore > 0) format += "\\sb" + twips(style->paragraphSpacingBefore);
    if (style->paragraphSpacing > 0) format += "\\sa" + twips(style->paragraphSpacing);
    if (style->minimumLineHeight > 0) {
        // Equal heights mean an exact line height, marked by a minus sign: 24 points become
        // \sl-480 when exact and \sl480 when only a minimum.
        const bool exact = style->maximumLineHeight == style->minimumLineHeight;
        format += "\\sl" + QByteArray(exact ? "-" : "") + twips(style->minimumLineHeight);
    }
    return format;
}

// Writes the units from start to end, which share one set of attributes, as one group, wrapped in
// a field if they carry a link. Closing the group drops the format, so the next segment starts
// from the paragraph's state.
void Writer::writeSegment(qsizetype start, qsizetype end, const AttributedString::Attributes& attributes) {
    const QByteArray format = characterFormat(attributes);
    const QVariant link = attributes.value(LinkAttributeName);
    QString target = link.metaType() == QMetaType::fromType<Url>() ? link.value<Url>().absoluteString() : link.toString();
    if (!target.isEmpty()) {
        // A quote would end the argument early, as hyperlinkOf() reads up to the next one.
        target.replace(u'"', QStringLiteral("%22"));
        out_ += "{\\field{\\*\\fldinst{HYPERLINK \"";
        writeText(target);
        // The two braces close the inner group and the instruction. The field and its result stay
        // open until the end of this method.
        out_ += "\"}}{\\fldrslt";
    }
    out_ += '{' + format;
    const QStringView units = text_.unitsFrom(start).first(end - start);
    // Names are keyed by position in the whole text, not in the range, hence start + i. An
    // attachment character without a name is written like any other unit.
    for (qsizetype i = 0; i < units.size(); ++i) {
        const auto name = attachmentNames_ && units[i].unicode() == AttachmentCharacter
                              ? attachmentNames_->find(start + i)
                              : QHash<qsizetype, QString>::const_iterator();
        if (attachmentNames_ && name != attachmentNames_->cend()) {
            out_ += "{\\*\\gdattachment ";
            writeText(*name);
            out_ += '}';
        } else {
            writeUnit(units[i].unicode());
        }
    }
    out_ += '}';
    if (!target.isEmpty()) out_ += "}}";
}

// The tables have to be complete before the header is written. Line breaks between the parts are
// layout that the reader ignores.
QByteArray Writer::run() {
    collectTables();
    out_ = "{\\rtf1\\ansi\\ansicpg1252\\uc1\n";
    out_ += "{\\fonttbl";
    for (qsizetype i = 0; i < fonts_.size(); ++i) {
        out_ += "{\\f" + QByteArray::number(i) + "\\fnil ";
        // A ";" would end the name: it is written as a unit.
        for (QChar c : fonts_[i]) {
            if (c == u';') {
                // Read back, the unit goes through put() straight into the name and bypasses the
                // ";" test in rawCharacter().
                out_ += "\\u59?";
            } else {
                writeUnit(c.unicode());
            }
        }
        out_ += ";}";
    }
    out_ += "}\n{\\colortbl;";
    // Entry 0 is already written as the lone ";" after \colortbl, so the loop starts at 1 and list
    // positions match table indexes.
    for (qsizetype i = 1; i < colors_.size(); ++i) {
        double r = 0, g = 0, b = 0, alpha = 0;
        colors_[i].rgb(r, g, b, alpha);
        // Components from 0 to 1 are scaled to 0 to 255, so 0.5 becomes 128. The alpha value is
        // not written.
        const auto component = [](double v) { return QByteArray::number(std::clamp(int(std::lround(v * 255)), 0, 255)); };
        out_ += "\\red" + component(r) + "\\green" + component(g) + "\\blue" + component(b) + ';';
    }
    out_ += "}\n";
    // Paragraph by paragraph, each run of a paragraph as a group of its own.
    const QString& units = text_.string();
    for (qsizetype paragraph = range_.location; paragraph < range_.end();) {
        qsizetype paragraphEnd = units.indexOf(u'\n', paragraph);
        // The newline belongs to the paragraph it ends. If the range stops before the next
        // newline, the last paragraph goes without one and no \par is added.
        paragraphEnd = paragraphEnd < 0 || paragraphEnd >= range_.end() ? range_.end() : paragraphEnd + 1;
        // The style of the first unit stands for the whole paragraph. It is written outside the
        // run groups, which inherit it, and the line break ends its last control word.
        out_ += paragraphFormat(text_.attributesAt(paragraph)) + '\n';
        for (qsizetype i = paragraph; i < paragraphEnd;) {
            Range run;
            const AttributedString::Attributes attributes = text_.attributesAt(i, &run, {i, paragraphEnd - i});
            writeSegment(i, run.end(), attributes);
            i = run.end();
        }
        out_ += '\n';
        paragraph = paragraphEnd;
    }
    out_ += "}\n";
    return out_;
}

// Forces the range into the text so the writer can index without checks: in a text of 10 units,
// {7, 20} becomes {7, 3} and {12, 1} becomes the empty {10, 0}.
Range clippedRange(const AttributedString& text, Range range) {
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, text.length());
    const qsizetype length = std::clamp<qsizetype>(range.length, 0, text.length() - start);
    return {start, length};
}

}  // namespace

namespace rtf {

std::optional<AttributedString> read(const QByteArray& rtf, const AttachmentContents& attachments) {
    // Oversized input is refused before any parsing.
    if (rtf.size() > MaxRTFSize) return std::nullopt;
    return Reader(rtf, attachments).run();
}

QByteArray write(const AttributedString& text, Range range, const QHash<qsizetype, QString>* attachmentNames) {
    return Writer(text, clippedRange(text, range), attachmentNames).run();
}

}  // namespace rtf

std::optional<AttributedString> initWithRTF(const QByteArray& rtf, QVariantMap* documentAttributes) {
    std::optional<AttributedString> text = rtf::read(rtf, {});
    // A failed read leaves the caller's map as it was; a successful one replaces its whole
    // contents.
    if (text && documentAttributes) *documentAttributes = {{DocumentTypeDocumentAttribute, RTFTextDocumentType}};
    return text;
}

// Without a name table, attachment characters are written as ordinary units and their contents are
// not recorded.
QByteArray RTFFromRange(const AttributedString& self, Range range) { return rtf::write(self, range, nullptr); }

}  // namespace orvel

// The settings file's reading and writing rules, its value encodings, where it
// lives, and the recent-files list.
#include "recent_files.h"
#include "settings_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <future>
#include <thread>

using namespace qdx;

namespace {

// Exercises the settings layer: the integer and boolean text encodings, SettingsFile's loading,
// lookups and byte-preserving saves, SettingsFileLock between two writers, DefaultSettingsPath's
// choice of file, and the RecentFiles list. Each SettingsFileTest owns a fresh QTemporaryDir.
// Tests put raw bytes at its qdx.ini with WriteBytes, drive a SettingsFile through Load, the Read
// and Write calls, EraseSection and Save, and compare the result byte for byte with ReadBytes. A
// SettingsFile sees the disk only at Load, so picking up another writer's changes needs a second
// Load. SettingsPathTest points XDG_CONFIG_HOME into its own temporary folder, so the expected
// user file lies inside it.
QByteArray ReadBytes(const QString &path) {
    QFile file(path);
    // A file that can't be opened yields a marker rather than empty bytes, so it never matches an
    // expected empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// ASSERT_* inside a void helper returns only from the helper; the calling test goes on and fails
// later at its own comparisons.
void WriteBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// ---- Value encodings ----

struct IntegerCase {
    const char *text;
    // Returned when the text is not a whole number within the signed 32-bit range.
    int32_t defaultValue;
    int32_t expected;
};

// Accepted forms are decimal with an optional sign and leading blanks, or hexadecimal after "$",
// "0x" or "0X", with the sign standing before the prefix. The range is checked on the signed
// result: "$80000000" is +2147483648 and falls back to the default, while "-$80000000" is
// -2147483648 = INT32_MIN and is kept. Trailing blanks, fractions, exponents, binary prefixes and
// repeated or detached signs all give the default.
const IntegerCase IntegerCases[] = {
    {"123", 7, 123},
    {"-45", 7, -45},
    {"+45", 7, 45},
    {"  12", 7, 12},
    {"\t12", 7, 12},
    {"007", 7, 7},
    {"0", 7, 0},
    {"$FF", 7, 255},
    {"$ff", 7, 255},
    {"0xff", 7, 255},
    {"0X1A", 7, 26},
    {"0x0000FF", 7, 255},
    {"-$10", 7, -16},
    {"-0x10", 7, -16},
    {"2147483647", 7, INT32_MAX},
    {"-2147483648", 7, INT32_MIN},
    {"-2147483640", 7, -2147483640},
    {"0x7FFFFFFF", 7, INT32_MAX},
    {"-$80000000", 7, INT32_MIN},
    // Not numbers, or outside the signed 32-bit range: the default.
    {"2147483648", 7, 7},
    {"-2147483649", 7, 7},
    {"$80000000", 7, 7},
    {"0xFFFFFFFF", 7, 7},
    {"99999999999999999999999", 7, 7},
    {"", 7, 7},
    {"   ", 7, 7},
    {"big", -3, -3},
    {"12abc", 7, 7},
    {"12 ", 7, 7},
    {"1.5", 7, 7},
    {"1e3", 7, 7},
    {"+", 7, 7},
    {"-", 7, 7},
    {"$", 7, 7},
    {"0x", 7, 7},
    {"$G1", 7, 7},
    {"0b101", 7, 7},
    {"+-1", 7, 7},
    {"- 1", 7, 7},
    {"x10", 7, 7},
    {"\xd9\xa3", 7, 7},  // ARABIC-INDIC DIGIT THREE is no decimal digit here
};

// Each row is checked on its own; the streamed text names the row that failed.
TEST(IniValues, IntegersReadAsTheTableSays) {
    for (const IntegerCase &c : IntegerCases)
        EXPECT_EQ(ParseIniInteger(QString::fromUtf8(c.text), c.defaultValue), c.expected)
            << "text \"" << c.text << "\"";
}

// IniIntegerText writes plain decimal, never the "$" form, so every value, INT32_MIN included,
// parses back to itself.
TEST(IniValues, IntegersWrittenInDecimalReadBack) {
    for (int32_t value : {0, 1, -1, 255, -2147483640, INT32_MAX, INT32_MIN}) {
        EXPECT_EQ(ParseIniInteger(IniIntegerText(value), 42), value);
    }
    EXPECT_EQ(IniIntegerText(-2147483640), QStringLiteral("-2147483640"));
    EXPECT_EQ(IniIntegerText(255), QStringLiteral("255"));
}

// A boolean is read as an integer: any number other than zero is true. Text that is no number,
// like "yes" or "", gives the caller's default, so it matches whichever default is passed.
TEST(IniValues, BooleansAreIntegersOtherThanZero) {
    struct Case {
        const char *text;
        bool defaultValue;
        bool expected;
    } const cases[] = {
        {"1", false, true},     {"0", true, false},    {"2", false, true},    {"-1", false, true},
        {"$0", true, false},    {"0x10", false, true}, {"yes", false, false}, {"yes", true, true},
        {"true", false, false}, {"", true, true},      {"", false, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseIniBool(QString::fromUtf8(c.text), c.defaultValue), c.expected)
            << "text \"" << c.text << "\" default " << c.defaultValue;
    // Booleans are written as the integers 1 and 0, which ParseIniBool reads back.
    EXPECT_EQ(IniBoolText(true), QStringLiteral("1"));
    EXPECT_EQ(IniBoolText(false), QStringLiteral("0"));
}

// ---- Reading ----

class SettingsFileTest : public ::testing::Test {
protected:
    QString PathOf(const QString &name) const { return folder_.filePath(name); }

    QTemporaryDir folder_;
    // Initialised from folder_, which is declared first and so is already constructed when this
    // runs.
    QString path_ = PathOf(QStringLiteral("qdx.ini"));
};

// CR LF lines, section names in three spellings and a duplicate Width. It also has quoted,
// half-quoted and "="-containing values, ';' and '#' comment lines, and a line with no "=". Its
// [files] section holds a duplicate key, an empty value and blanks around "=". Three tests read
// it.
const QByteArray HandWritten =
    "; written by hand\r\n"
    "\r\n"
    "[WINDOW]\r\n"
    "LEFT = 30\r\n"
    "top=$20\r\n"
    "Width=100\r\n"
    "Width=900\r\n"
    "\r\n"
    "[Editor]\r\n"
    "FontName=  \"Courier New\"  \r\n"
    "fontSize=big\r\n"
    "FONTCOLOR=$FF\r\n"
    "fontstyle.italic=2\r\n"
    "quoted='single'\r\n"
    "inner=a \"b\" c\r\n"
    "unmatched=\"open\r\n"
    "lonequote=\"\r\n"
    "equation=a=b=c\r\n"
    "# a comment line\r\n"
    "no equals sign here\r\n"
    "[files]\r\n"
    "c=/web/c.htm\r\n"
    "a=/web/a.htm\r\n"
    "3=\r\n"
    "b = /web/b.htm \r\n"
    "a=/web/a-again.htm\r\n";

TEST_F(SettingsFileTest, HandWrittenFileReadsWithProfileRules) {
    WriteBytes(path_, HandWritten);
    SettingsFile ini(path_);
    ASSERT_TRUE(ini.Load());

    // Section and key names ignore case; blanks around "=" go.
    EXPECT_EQ(ini.ReadInteger("window", "Left", 1), 30);
    // "$20" is hexadecimal: 2 * 16 = 32.
    EXPECT_EQ(ini.ReadInteger("Window", "Top", 1), 32);
    // Of duplicate keys the first counts.
    EXPECT_EQ(ini.ReadInteger("window", "width", 410), 100);
    // A key absent from a section that exists falls back just like a missing section.
    EXPECT_EQ(ini.ReadString("window", "Height", "none"), QStringLiteral("none"));
    EXPECT_FALSE(ini.ReadBool("window", "Max", false));

    // Blanks and one pair of enclosing quotes go; other quotes stay.
    EXPECT_EQ(ini.ReadString("editor", "fontname", "x"), QStringLiteral("Courier New"));
    // Single quotes count as an enclosing pair too.
    EXPECT_EQ(ini.ReadString("editor", "quoted", "x"), QStringLiteral("single"));
    // These quotes are not the first and last characters, so they stay.
    EXPECT_EQ(ini.ReadString("editor", "inner", "x"), QStringLiteral("a \"b\" c"));
    // A leading quote without a closing one is no pair and is kept.
    EXPECT_EQ(ini.ReadString("editor", "unmatched", "x"), QStringLiteral("\"open"));
    // A lone quote is the first and last character at once, yet one character makes no pair, so it
    // stays.
    EXPECT_EQ(ini.ReadString("editor", "lonequote", "x"), QStringLiteral("\""));
    // The value is everything after the first "=".
    EXPECT_EQ(ini.ReadString("editor", "equation", "x"), QStringLiteral("a=b=c"));

    // "big" is no number, so the default 9 comes back.
    EXPECT_EQ(ini.ReadInteger("editor", "fontsize", 9), 9);
    // "$FF" = 255 replaces the default.
    EXPECT_EQ(ini.ReadInteger("editor", "fontcolor", -2147483640), 255);
    // 2 is non-zero, hence true.
    EXPECT_TRUE(ini.ReadBool("editor", "fontstyle.italic", false));
    EXPECT_FALSE(ini.ReadBool("editor", "fontstyle.bold", false));
    // Comment lines and lines without "=" yield no key, not even one named after their whole text.
    EXPECT_EQ(ini.ReadString("editor", "# a comment line", "x"), QStringLiteral("x"));
    EXPECT_EQ(ini.ReadString("editor", "no equals sign here", "x"), QStringLiteral("x"));

    // Missing section and key: the caller's default.
    EXPECT_EQ(ini.ReadString("nowhere", "key", "fallback"), QStringLiteral("fallback"));
    EXPECT_EQ(ini.ReadInteger("nowhere", "key", -5), -5);
    EXPECT_TRUE(ini.ReadBool("nowhere", "key", true));
}

// ReadString takes the first of duplicate keys, but ReadSection returns every entry in file order,
// duplicates and empty values included. Blanks around key and value are trimmed, so "b =
// /web/b.htm " gives "b" and "/web/b.htm".
TEST_F(SettingsFileTest, SectionEntriesComeInFileOrderWithDuplicatesAndEmptyValues) {
    WriteBytes(path_, HandWritten);
    SettingsFile ini(path_);
    ASSERT_TRUE(ini.Load());

    const QVector<IniEntry> files = ini.ReadSection("FILES");
    ASSERT_EQ(files.size(), 5);
    const char *const expected[][2] = {
        {"c", "/web/c.htm"}, {"a", "/web/a.htm"}, {"3", ""}, {"b", "/web/b.htm"}, {"a", "/web/a-again.htm"}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(files[i].key, QString::fromUtf8(expected[i][0])) << i;
        EXPECT_EQ(files[i].value, QString::fromUtf8(expected[i][1])) << i;
    }
    // A missing section gives an empty vector, not an error.
    EXPECT_TRUE(ini.ReadSection("missing").isEmpty());
}

// A 3000-character value keeps its first 2047 characters, and a value of exactly 2047 stays whole.
// ReadSection, whose first entry here is "long", cuts the same way.
TEST_F(SettingsFileTest, StringsAreCutAt2047Characters) {
    const QByteArray longValue(3000, 'x');
    WriteBytes(path_, "[s]\nlong=" + longValue + "\n" + "exact=" + QByteArray(2047, 'y') + "\n");
    SettingsFile ini(path_);
    ASSERT_TRUE(ini.Load());
    EXPECT_EQ(ini.ReadString("s", "long", ""), QString(2047, QLatin1Char('x')));
    EXPECT_EQ(ini.ReadString("s", "exact", ""), QString(2047, QLatin1Char('y')));
    EXPECT_EQ(ini.ReadSection("s").at(0).value.size(), 2047);
}

// Before Load the object reads as empty. Load of a missing file succeeds and leaves an empty
// document, and reading alone must not create the file.
TEST_F(SettingsFileTest, MissingFileReadsAsEmptyAndCreatingTouchesNothing) {
    SettingsFile ini(path_);
    EXPECT_EQ(ini.ReadInteger("window", "Left", 1), 1);
    ASSERT_TRUE(ini.Load());
    EXPECT_EQ(ini.ReadString("editor", "fontname", "MS Sans Serif"), QStringLiteral("MS Sans Serif"));
    EXPECT_TRUE(ini.ReadSection("Files").isEmpty());
    EXPECT_FALSE(QFile::exists(path_));
}

// The UTF-8 byte order mark before the first header must be skipped, or "[Files]" would not be
// seen as a section.
TEST_F(SettingsFileTest, Utf8ValuesAndByteOrderMarkRead) {
    WriteBytes(path_, "\xEF\xBB\xBF[Files]\n0=/home/zo\xC3\xAB/caf\xC3\xA9 & co.htm\n");
    SettingsFile ini(path_);
    ASSERT_TRUE(ini.Load());
    EXPECT_EQ(ini.ReadString("files", "0", ""), QString::fromUtf8("/home/zo\xC3\xAB/caf\xC3\xA9 & co.htm"));
}

// ---- Writing ----

// A new file: key=value lines, two blank lines between sections.
TEST_F(SettingsFileTest, WritingANewFileGivesPlainKeyValueLines) {
    // Names keep the caller's spelling, lines end in LF, and sections come in the order they were
    // first written.
    SettingsFile ini(path_);
    ASSERT_TRUE(ini.Load());
    ini.WriteInteger("window", "Left", 1);
    ini.WriteInteger("window", "Top", -20);
    ini.WriteBool("window", "Max", false);
    ini.WriteString("editor", "fontname", "MS Sans Serif");
    ini.WriteInteger("editor", "fontcolor", -2147483640);
    ini.WriteBool("editor", "fontstyle.bold", true);
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(ReadBytes(path_), QByteArray("[window]\n"
                                           "Left=1\n"
                                           "Top=-20\n"
                                           "Max=0\n"
                                           "\n"
                                           "\n"
                                           "[editor]\n"
                                           "fontname=MS Sans Serif\n"
                                           "fontcolor=-2147483640\n"
                                           "fontstyle.bold=1\n"));
}

// Replacing a key rewrites the first matching line in place with the caller's spelling, so
// "LEFT=5" becomes "Left=11", and the later duplicate "Left=6" goes. A new key goes after the
// section's last entry. An erased section disappears and, once written again, returns at the end
// after two blank lines. The other sections and the comment at the top stay.
TEST_F(SettingsFileTest, RewritingKeepsOtherContentAndReplacesValuesInPlace) {
    WriteBytes(path_,
               "; kept\n"
               "\n"
               "[Other]\n"
               "note=stays\n"
               "[WINDOW]\n"
               "LEFT=5\n"
               "Left=6\n"
               "Top=7\n"
               "[Files]\n"
               "a=/x\n");
    SettingsFile ini(path_);
    ASSERT_TRUE(ini.Load());
    ini.WriteInteger("window", "Left", 11);
    ini.WriteInteger("window", "Width", 500);
    ini.EraseSection("files");
    ini.WriteString("Files", "0", "/y");
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(ReadBytes(path_), QByteArray("; kept\n"
                                           "\n"
                                           "[Other]\n"
                                           "note=stays\n"
                                           "[WINDOW]\n"
                                           "Left=11\n"
                                           "Top=7\n"
                                           "Width=500\n"
                                           "\n"
                                           "\n"
                                           "[Files]\n"
                                           "0=/y\n"));

    // A fresh load confirms the rewritten file parses as expected: Left is found
    // case-insensitively, and Files has one entry.
    SettingsFile again(path_);
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.ReadInteger("window", "left", 0), 11);
    EXPECT_EQ(again.ReadSection("files").size(), 1);
}

// What the program doesn't change goes back byte for byte: comments and
// lines without "=" anywhere, CR LF, spelling, quotes, blanks, a value that
// isn't UTF-8, a missing final line break; values written as they read stay.
TEST_F(SettingsFileTest, UnchangedLinesAreWrittenBackByteForByte) {
    const QByteArray latin1Name = "/tmp/caf\xe9.qdx";
    // Appends a section whose value is not valid UTF-8 and ends the file with text that has
    // neither a line break nor "=".
    WriteBytes(path_, HandWritten +
                          "[other]\r\n; about this\r\nname=Schriftgr\xf6\xdf"
                          "e\r\nloose text");
    SettingsFile ini(path_);
    ASSERT_TRUE(ini.Load());
    // Bytes that are not UTF-8 come back as Latin-1 text.
    EXPECT_EQ(ini.ReadString("other", "name", ""), QString::fromLatin1("Schriftgr\xf6\xdf"
                                                                       "e"));
    // Writing each value as it was read must leave its line untouched, including the blanks and
    // quotes around "Courier New".
    for (const IniEntry &entry : ini.ReadSection("editor")) ini.WriteString("editor", entry.key, entry.value);
    // The Latin-1 string written back must reproduce the original bytes, not a UTF-8 re-encoding
    // of them.
    ini.WriteString("other", "name", ini.ReadString("other", "name", ""));
    // This is the same value as "LEFT = 30" under another spelling, so nothing changes: spelling
    // and blanks stay.
    ini.WriteInteger("window", "left", 30);
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(ReadBytes(path_), HandWritten +
                                    "[other]\r\n; about this\r\nname=Schriftgr\xf6\xdf"
                                    "e\r\nloose text");

    // Now a real change: only the changed line is rewritten, and it keeps the file's CR LF ending.
    ini.WriteInteger("window", "top", 9);
    // A new key in [other] is written as UTF-8 after the section's last entry and before the
    // trailing loose text, with CR LF to match the file.
    ini.WriteString("other", "added", QString::fromLatin1("\xe9"));
    ASSERT_TRUE(ini.Save());
    QByteArray changed = HandWritten +
                         "[other]\r\n; about this\r\nname=Schriftgr\xf6\xdf"
                         "e\r\nadded=\xc3\xa9\r\nloose text";
    // Only the top line differs; the duplicate Width lines and everything else stay as they were.
    changed.replace("top=$20\r\n", "top=9\r\n");
    EXPECT_EQ(ReadBytes(path_), changed);
}

// Entry 0 has a lone byte that is not UTF-8, entry 1 is valid UTF-8 inside quotes, and entry 2
// ends in a cut multibyte sequence. IniEntry::bytes keeps the raw bytes, with the enclosing quotes
// removed, alongside the decoded value.
TEST_F(SettingsFileTest, ValuesThatAreNotUtf8ReadAsLatin1AndKeepTheirBytes) {
    WriteBytes(path_, "[Files]\n0=/tmp/caf\xe9.qdx\n1=\"/tmp/caf\xc3\xa9.qdx\"\n2=/tmp/half\xc3.qdx\n");
    SettingsFile ini(path_);
    ASSERT_TRUE(ini.Load());
    const QVector<IniEntry> files = ini.ReadSection("files");
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(files[0].value, QString::fromLatin1("/tmp/caf\xe9.qdx"));
    EXPECT_EQ(files[0].bytes, QByteArray("/tmp/caf\xe9.qdx"));
    EXPECT_EQ(files[1].value, QString::fromUtf8("/tmp/caf\xc3\xa9.qdx"));
    EXPECT_EQ(files[1].bytes, QByteArray("/tmp/caf\xc3\xa9.qdx"));
    EXPECT_EQ(files[2].value, QString::fromLatin1("/tmp/half\xc3.qdx"));

    // Erasing the section and writing the raw bytes back reproduces each value exactly; entry 1
    // needs no quotes and is written without them.
    ini.EraseSection("files");
    for (int k = 0; k < 3; ++k) ini.WriteBytes("Files", QString::number(k), files[k].bytes);
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(ReadBytes(path_), "[Files]\n0=/tmp/caf\xe9.qdx\n1=/tmp/caf\xc3\xa9.qdx\n2=/tmp/half\xc3.qdx\n");
}

// A value is quoted where reading would otherwise take blanks or quotes off.
TEST_F(SettingsFileTest, ValuesReadBackAsWritten) {
    // Each value is one that reading would alter if it were written bare: leading or trailing
    // blanks, an enclosing pair of quotes, a lone quote, mixed quote kinds, an empty value and a
    // tab. "a=b" checks that only the first "=" splits.
    const char *const values[] = {" lead", "trail ", "\"q\"", "'s'", "\"", "it's \"q\".htm", "a=b", "", "\t"};
    SettingsFile ini(path_);
    ASSERT_TRUE(ini.Load());
    for (int k = 0; k < int(std::size(values)); ++k)
        ini.WriteString("s", QString::number(k), QString::fromUtf8(values[k]));
    ASSERT_TRUE(ini.Save());
    SettingsFile again(path_);
    ASSERT_TRUE(again.Load());
    for (int k = 0; k < int(std::size(values)); ++k)
        EXPECT_EQ(again.ReadString("s", QString::number(k), "<missing>"), QString::fromUtf8(values[k]))
            << "value \"" << values[k] << "\"";
}

// The close rebuilds the last section every time: the file must not grow.
TEST_F(SettingsFileTest, RebuildingASectionAgainChangesNothing) {
    // The starting file lacks a final line break. Each of the three runs loads the previous run's
    // output, erases and rewrites [Files], and must produce exactly the same bytes, so no extra
    // blank lines pile up before the section.
    WriteBytes(path_, "[window]\nLeft=1");
    for (int run = 0; run < 3; ++run) {
        SettingsFile ini(path_);
        ASSERT_TRUE(ini.Load());
        ini.EraseSection("Files");
        ini.WriteString("Files", "0", "/x");
        ASSERT_TRUE(ini.Save());
        EXPECT_EQ(ReadBytes(path_), QByteArray("[window]\nLeft=1\n\n\n[Files]\n0=/x\n")) << "run " << run;
    }
}

// Save makes every missing folder on the way, config/qdx here; Load of the not-yet-existing path
// still succeeds.
TEST_F(SettingsFileTest, SaveCreatesTheMissingFolder) {
    const QString nested = PathOf(QStringLiteral("config/qdx/qdx.ini"));
    SettingsFile ini(nested);
    ASSERT_TRUE(ini.Load());
    ini.WriteBool("window", "Max", true);
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(ReadBytes(nested), QByteArray("[window]\nMax=1\n"));
}

TEST_F(SettingsFileTest, FailedSaveLeavesNothingHalfWritten) {
    // The folder can't be created: a plain file stands where it should be.
    WriteBytes(PathOf(QStringLiteral("blocker")), "x");
    SettingsFile blocked(PathOf(QStringLiteral("blocker/qdx.ini")));
    ASSERT_TRUE(blocked.Load());
    blocked.WriteInteger("window", "Left", 1);
    // Save reports the failure through its return value; the test goes on to check what was left
    // behind.
    EXPECT_FALSE(blocked.Save());

    // The file's own path is a folder: it can be neither read nor replaced.
    ASSERT_TRUE(QDir().mkpath(path_));
    SettingsFile folderInTheWay(path_);
    // Load fails on a folder, unlike a missing file, which loads as empty.
    EXPECT_FALSE(folderInTheWay.Load());
    folderInTheWay.WriteInteger("window", "Left", 1);
    EXPECT_FALSE(folderInTheWay.Save());
    EXPECT_TRUE(QFileInfo(path_).isDir());

    // No temporary left behind next to the intact old file.
    EXPECT_EQ(QDir(QFileInfo(path_).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("blocker")});
}

// A file marked read-only is read, and then left as it is: its bytes and its
// mode, for root too.
TEST_F(SettingsFileTest, AReadOnlyFileIsReadButNeverRewritten) {
    // Root may write a 0444 file regardless. Under root this passes only if Save declines because
    // of the mode bits, not because an open failed.
    const QByteArray original = "[window]\nLeft=5\n";
    WriteBytes(path_, original);
    ASSERT_EQ(::chmod(QFile::encodeName(path_).constData(), 0444), 0);
    SettingsFile ini(path_);
    ASSERT_TRUE(ini.Load());
    EXPECT_EQ(ini.ReadInteger("window", "Left", 0), 5);
    ini.WriteInteger("window", "Left", 9);
    EXPECT_FALSE(ini.Save());
    EXPECT_EQ(ReadBytes(path_), original);
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(path_).constData(), &info), 0);
    // 07777 keeps the permission and special bits and drops the file type.
    EXPECT_EQ(info.st_mode & 07777, 0444u);
    // Only the original file remains: no temporary is left beside it.
    EXPECT_EQ(QDir(folder_.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("qdx.ini")});
}

// Root running the window over a user's settings file leaves it the user's
// (when the tests run as root), and a file with a second name stays one file.
TEST_F(SettingsFileTest, RewritingKeepsTheFilesOwnerAndLinks) {
    WriteBytes(path_, "[window]\nLeft=5\n");
    const QByteArray path = QFile::encodeName(path_);
    // Changing the owner needs root; otherwise the ownership check compares the runner's own ids.
    const bool root = ::geteuid() == 0;
    if (root) {
        // 4242 and 4343 are arbitrary ids that differ from root's.
        ASSERT_EQ(::chown(path.constData(), 4242, 4343), 0);
    }
    // A hard link is a second name for the same inode.
    ASSERT_EQ(::link(path.constData(), QFile::encodeName(PathOf(QStringLiteral("linked.ini"))).constData()),
              0);
    struct stat before;
    ASSERT_EQ(::stat(path.constData(), &before), 0);

    SettingsFile ini(path_);
    ASSERT_TRUE(ini.Load());
    ini.WriteInteger("window", "Left", 9);
    ASSERT_TRUE(ini.Save());

    EXPECT_EQ(ReadBytes(PathOf(QStringLiteral("linked.ini"))), ReadBytes(path_));
    EXPECT_NE(ReadBytes(path_).indexOf("Left=9"), -1);
    struct stat after;
    ASSERT_EQ(::stat(path.constData(), &after), 0);
    // The same inode means the existing file was rewritten in place. Renaming a new file over the
    // name would give a new inode, leave linked.ini with the old bytes, and give the file the
    // writer's owner.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(QDir(folder_.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("linked.ini"), QStringLiteral("qdx.ini")}));
}

// Load takes a snapshot; a write by someone else after it stays invisible until the next Load.
TEST_F(SettingsFileTest, ReloadSeesAnotherWritersChanges) {
    SettingsFile mine(path_);
    ASSERT_TRUE(mine.Load());
    WriteBytes(path_, "[Files]\n0=/from/other/copy\n");
    EXPECT_TRUE(mine.ReadSection("Files").isEmpty());
    ASSERT_TRUE(mine.Load());
    ASSERT_EQ(mine.ReadSection("Files").size(), 1);
    EXPECT_EQ(mine.ReadSection("Files").at(0).value, QStringLiteral("/from/other/copy"));
}

// ---- Two copies closing at once ----

// A close's read, merge and write of the recent files; pauseUnderLock stands
// for a slow disk between reading and writing.
void AddRecentName(const QString &path, const QByteArray &name, std::chrono::milliseconds pauseUnderLock,
                   std::promise<void> *locked = nullptr) {
    // Held for the whole read, merge and write; its destructor at the end of the function releases
    // it after Save.
    const SettingsFileLock lock(path);
    // Tells the main thread that the lock is held, so the quick copy starts only while the slow
    // one holds it.
    if (locked) locked->set_value();
    SettingsFile ini(path);
    ini.Load();
    QVector<QByteArray> names;
    // Raw bytes rather than decoded values, so the names are written back unchanged.
    for (const IniEntry &entry : ini.ReadSection("Files")) names.push_back(entry.bytes);
    names.push_back(name);
    std::this_thread::sleep_for(pauseUnderLock);
    ini.EraseSection("Files");
    for (int k = 0; k < names.size(); ++k) ini.WriteBytes("Files", QString::number(k), names[k]);
    ini.Save();
}

TEST_F(SettingsFileTest, TwoCopiesClosingAtOnceBothKeepTheirNames) {
    WriteBytes(path_, "[window]\n; mine\nLeft=1\n[Files]\n0=/first\n");
    std::promise<void> locked;
    std::future<void> firstHoldsTheLock = locked.get_future();
    // The slow copy sleeps 300 ms under the lock, so the quick one must wait and then read the
    // slow one's result. Without the lock both would read only /first, and whichever saved last
    // would drop the other's name.
    std::thread slowCopy(AddRecentName, path_, "/slow", std::chrono::milliseconds(300), &locked);
    firstHoldsTheLock.wait();
    AddRecentName(path_, "/quick", std::chrono::milliseconds(0));
    slowCopy.join();
    EXPECT_EQ(ReadBytes(path_),
              QByteArray("[window]\n; mine\nLeft=1\n\n\n[Files]\n0=/first\n1=/slow\n2=/quick\n"));
    // The lock file beside the settings file is gone once both locks are released.
    EXPECT_FALSE(QFile::exists(path_ + ".lock"));
}

// A copy that hangs holding the lock delays the others only so long; a
// folder where no lock file can be made doesn't stop the close either.
TEST_F(SettingsFileTest, TheLockIsWaitedForOnlySoLong) {
    // hung stays held until the end of the test, standing in for a copy that never lets go.
    const SettingsFileLock hung(path_);
    ASSERT_TRUE(hung.Held());
    const auto start = std::chrono::steady_clock::now();
    // A second lock on the same path with a 100 ms limit gives up rather than waiting forever, and
    // Held reports that.
    const SettingsFileLock waiting(path_, std::chrono::milliseconds(100));
    EXPECT_FALSE(waiting.Held());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));

    WriteBytes(PathOf("file"), "x");
    // This lock can't create its file under a plain file; with a zero limit it ends up not held.
    EXPECT_FALSE(SettingsFileLock(PathOf("file/qdx.ini"), std::chrono::milliseconds(0)).Held());
}

// ---- Where the file lives ----

class SettingsPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        // qgetenv returns a null QByteArray when the variable is unset, which TearDown tells apart
        // from set-but-empty.
        savedConfigHome_ = qgetenv("XDG_CONFIG_HOME");
        // The user's file is then expected at home-config/qdx/qdx.ini inside the test folder.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder_.filePath(QStringLiteral("home-config"))));
    }
    void TearDown() override {
        if (savedConfigHome_.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", savedConfigHome_);
    }
    QTemporaryDir folder_;
    QByteArray savedConfigHome_;
};

// The program's suffix, if any, is replaced by .ini, so "qdx.bin" gives "qdx.ini"; a name without
// one gets .ini added. The folder is writable, so the file beside the program wins whether or not
// it exists.
TEST_F(SettingsPathTest, BesideTheProgramWhenItCanBeWrittenThere) {
    EXPECT_EQ(DefaultSettingsPath(folder_.filePath(QStringLiteral("qdx"))),
              folder_.filePath(QStringLiteral("qdx.ini")));
    EXPECT_EQ(DefaultSettingsPath(folder_.filePath(QStringLiteral("qdx.bin"))),
              folder_.filePath(QStringLiteral("qdx.ini")));
    WriteBytes(folder_.filePath(QStringLiteral("tool.ini")), "[window]\n");
    EXPECT_EQ(DefaultSettingsPath(folder_.filePath(QStringLiteral("tool"))),
              folder_.filePath(QStringLiteral("tool.ini")));
}

TEST_F(SettingsPathTest, UserConfigFolderOtherwise) {
    const QString userFile = folder_.filePath(QStringLiteral("home-config/qdx/qdx.ini"));
    // The program's folder does not exist (so nothing can be created there).
    EXPECT_EQ(DefaultSettingsPath(folder_.filePath(QStringLiteral("gone/qdx"))), userFile);
    // A folder stands where the settings file would be.
    ASSERT_TRUE(QDir().mkpath(folder_.filePath(QStringLiteral("bin/qdx.ini"))));
    EXPECT_EQ(DefaultSettingsPath(folder_.filePath(QStringLiteral("bin/qdx"))), userFile);
}

// Each case builds a tree in the test folder and runs the program from it.
TEST_F(SettingsPathTest, InstalledCopiesUseTheUsersFileOthersTheFileBesideThemselves) {
    // One tree per case, giving which folders and files exist, which are read-only, where the
    // program sits, and which settings file DefaultSettingsPath must pick.
    struct Case {
        const char *what;
        QStringList folders;   // made first
        QStringList files;     // then written
        QStringList readOnly;  // then given mode 0444 (files) or 0555 (folders)
        const char *program;
        const char *expected;  // "user": the user's file
    } const cases[] = {
        {"an installed tree: never into its bin folder",
         {"usr/bin", "usr/share/qdx"},
         {},
         {},
         "usr/bin/qdx",
         "user"},
        {"an installed tree with a file beside the program",
         {"opt/bin", "opt/share/qdx"},
         {"opt/bin/qdx.ini"},
         {},
         "opt/bin/qdx",
         "user"},
        {"a build folder", {"build/app"}, {}, {}, "build/app/qdx", "build/app/qdx.ini"},
        {"a share folder without qdx in it", {"b/bin", "b/share"}, {}, {}, "b/bin/qdx", "b/bin/qdx.ini"},
        {"a read-only file in a read-only folder: read there",
         {"ro"},
         {"ro/qdx.ini"},
         {"ro/qdx.ini", "ro"},
         "ro/qdx",
         "ro/qdx.ini"},
        {"no file and a read-only folder", {"closed"}, {}, {"closed"}, "closed/qdx", "user"},
    };
    // A bin folder with a sibling share/qdx counts as an installed copy and gets the user's file,
    // even when a file lies beside the program. Without share/qdx the file beside the program is
    // used. A read-only file in a read-only folder is still chosen there. With neither a file nor
    // a writable folder, the user's file is used.
    for (const Case &c : cases) {
        // A fresh tree per case, so one case's folders and modes can't affect another.
        QTemporaryDir tree;
        for (const QString &folder : c.folders) ASSERT_TRUE(QDir().mkpath(tree.filePath(folder)));
        for (const QString &file : c.files) WriteBytes(tree.filePath(file), "[window]\nLeft=5\n");
        // Folders get 0555 and files 0444, told apart by what each path is once the files have
        // been written.
        for (const QString &path : c.readOnly)
            ASSERT_EQ(::chmod(QFile::encodeName(tree.filePath(path)).constData(),
                              QFileInfo(tree.filePath(path)).isDir() ? 0555 : 0444),
                      0);
        // The "user" marker maps to the file under the redirected XDG_CONFIG_HOME; other
        // expectations are relative to the tree.
        const QString expected = QByteArray(c.expected) == "user"
                                     ? folder_.filePath(QStringLiteral("home-config/qdx/qdx.ini"))
                                     : tree.filePath(QString::fromUtf8(c.expected));
        EXPECT_EQ(DefaultSettingsPath(tree.filePath(QString::fromUtf8(c.program))), expected) << c.what;
        for (const QString &path : c.readOnly)  // so that the tree can go
            ::chmod(QFile::encodeName(tree.filePath(path)).constData(), 0755);
    }
}

// ---- Recent files ----

QStringList AddedInTurn(const QStringList &names) {
    // A fixed locale keeps the case-insensitive order the same on every machine.
    RecentFiles list(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const QString &name : names) list.Add(name);
    return list.Names();
}

TEST(RecentFilesList, SortedWithoutRegardToCaseFirstSpellingKept) {
    struct Case {
        const char *what;
        QStringList added;
        QStringList expected;
    } const cases[] = {
        {"sorted, not by time", {"/w/c.htm", "/w/a.htm", "/w/b.htm"}, {"/w/a.htm", "/w/b.htm", "/w/c.htm"}},
        {"case ignored in the order", {"/w/b", "/w/A", "/w/C", "/w/a2"}, {"/w/A", "/w/a2", "/w/b", "/w/C"}},
        {"same path in other case adds nothing",
         {"c:/web/index.htm", "C:/Web/Index.htm", "C:/WEB/INDEX.HTM"},
         {"c:/web/index.htm"}},
        {"exact duplicate adds nothing", {"x.htm", "x.htm"}, {"x.htm"}},
        {"accents are not case", {"/w/resume", "/w/r\u00e9sum\u00e9"}, {"/w/resume", "/w/r\u00e9sum\u00e9"}},
        {"ampersand kept as is", {"/w/b&c.htm", "/w/a.htm"}, {"/w/a.htm", "/w/b&c.htm"}},
        {"a line break in a name keeps it out",
         {"/w/a\nb.htm", "/w/c\r.htm", "\r\n", "/w/d.htm", "/w/e\n"},
         {"/w/d.htm"}},
    };
    // Traced: "/w/b", "/w/A", "/w/C" and "/w/a2" sort as A, a2, b, C because case is ignored. Of
    // the three spellings of index.htm, the first one added stays. A name containing CR or LF is
    // never added at all.
    for (const Case &c : cases) EXPECT_EQ(AddedInTurn(c.added), c.expected) << c.what;
}

// Add returns true only for a new name; a case variant counts as a duplicate.
TEST(RecentFilesList, AddTellsWhetherTheNameWasNewAndHasNoSizeLimit) {
    RecentFiles list;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_TRUE(list.Add("/w/one"));
    EXPECT_FALSE(list.Add("/W/ONE"));
    EXPECT_EQ(list.At(0), QStringLiteral("/w/one"));
    // Forty more names, zero-padded to two digits so that text order is number order.
    for (int i = 0; i < 40; ++i) list.Add(QStringLiteral("/w/file%1.htm").arg(i, 2, 10, QLatin1Char('0')));
    // 1 + 40 = 41 entries: the list has no cap.
    EXPECT_EQ(list.Count(), 41);
    EXPECT_EQ(list.At(0), QStringLiteral("/w/file00.htm"));
    // "/w/one" sorts after every "/w/file" name since 'o' follows 'f', so it ends at index 40.
    EXPECT_EQ(list.At(40), QStringLiteral("/w/one"));
}

}  // namespace

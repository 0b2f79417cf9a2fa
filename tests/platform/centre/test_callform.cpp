// The call form of the centre calls and the run-time binding of the library.
#include "centre_fixture.h"

#include <QByteArray>
#include <cstdlib>

using namespace kv;
using namespace kv::centre;
using namespace kv::centre::test;

namespace {

// Puts a zero character between head and tail, as a library leaves text it writes zero-terminated
// into a caller's blank buffer; the tests use it to check that readers stop at the first zero.
QString withZero(const QString& head, const QString& tail) { return head + QChar(0) + tail; }

// Every output argument of a centre call starts as this buffer, so later checks measure replies
// against this width, for instance the 90-character status in buffer mode.
TEST(CallForm, BlankOutputIsNinetyBlanks) {
    EXPECT_EQ(blankOutput(), QString(90, QLatin1Char(' ')));
}

TEST(CallForm, SuccessCutsAtFirstZeroAndTrims) {
    struct Case { QString status; bool ok; };
    // Traced cases: the status is cut at the first zero, trimmed and read as a number, so "  1  ",
    // "1.0" and "1" followed by a zero and garbage succeed, while "0", "-1" and "2" fail; text
    // after a zero is never looked at.
    const Case cases[] = {
        {"1" + QString(89, ' '), true},
        {"  1  ", true},
        {withZero("1", "garbage 0"), true},
        {withZero(" 1 ", QString(86, ' ')), true},
        {"0", false},
        {"-1" + QString(88, ' '), false},
        {"2", false},
        {"1.0", true},
    };
    for (const Case& c : cases) EXPECT_EQ(isSuccess(c.status), c.ok) << c.status.toStdString();
}

TEST(CallForm, StatusThatIsNoNumberRaises) {
    // A status with no number before the first zero raises TypeMismatch rather than reading as a
    // failure. That covers a word, all blanks, an empty text and a zero at the very start.
    for (const QString& s : {QString("OK"), QString(90, ' '), QString(), withZero("", "1")}) {
        try {
            isSuccess(s);
            ADD_FAILURE() << "no error for '" << s.toStdString() << "'";
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), err::TypeMismatch);
        }
    }
}

TEST(CallForm, FieldsKeepEmptyFieldsAndTruncZeroCutsAtFirstZero) {
    // Splitting keeps empty fields, the trailing one after the last bar included, so "a||c|" gives
    // four fields and field positions stay fixed.
    EXPECT_EQ(fields("a||c|"), (QStringList{"a", "", "c", ""}));
    EXPECT_EQ(truncZero(withZero("96|80.5", "  ")), "96|80.5");
    EXPECT_EQ(truncZero("no zero"), "no zero");
}

class LoaderTest : public CentreTest {};

// Precedence traced: with nothing set the default is used, and the environment variable overrides
// it. A configured path overrides the environment while both are set. Removing the variable and
// setting an empty path fall back to the default.
TEST_F(LoaderTest, DefaultIsTheSimulatedCentreAndEnvironmentOverridesIt) {
    EXPECT_EQ(libraryPath(), defaultLibraryPath());
    EXPECT_TRUE(defaultLibraryPath().contains("kvsimcentre"));
    qputenv("KV_CENTRE_LIBRARY", "/elsewhere/libcentre.so");
    EXPECT_EQ(libraryPath(), "/elsewhere/libcentre.so");
    setLibraryPath("/configured/libcentre.so");
    EXPECT_EQ(libraryPath(), "/configured/libcentre.so");
    // Both overrides are undone so the fixture's later tests load the simulated centre again.
    qunsetenv("KV_CENTRE_LIBRARY");
    setLibraryPath(QString());
    EXPECT_EQ(libraryPath(), defaultLibraryPath());
}

// A bad path is not rejected when set; it only surfaces at the call, as ErrFileNotFound naming the
// path. The same client recovers once the path is reset.
TEST_F(LoaderTest, MissingLibraryRaisesFileNotFound) {
    setLibraryPath("/nonexistent/libBhHis.so");
    try {
        readCard();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), ErrFileNotFound);
        EXPECT_TRUE(e.description().contains("/nonexistent/libBhHis.so"));
    }
    // Back on the default, the same client works again.
    setLibraryPath(QString());
    EXPECT_TRUE(readCard().ok());
}

// libm loads but exports none of the centre's functions, so the lookup of of_readcardinf fails;
// simulatorControl raises as well while this library is set.
TEST_F(LoaderTest, LibraryWithoutTheFunctionRaisesEntryPointNotFound) {
    // Any shared object without the centre's functions: the math library.
    setLibraryPath("libm.so.6");
    try {
        readCard();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), ErrEntryPointNotFound);
        EXPECT_TRUE(e.description().contains("of_readcardinf"));
    }
    EXPECT_THROW(simulatorControl({"persons"}), Error);
}

TEST_F(LoaderTest, FunctionReportedUnavailableRaisesLikeAMissingOne) {
    // The "unavailable" knob makes the simulator report this one function as missing. The client
    // turns that into the same ErrEntryPointNotFound as a symbol absent from the library, and
    // leaves the output argument as it was.
    control({"fail", "of_zy_print", "unavailable"});
    QString line = "untouched";
    try {
        client_.of_zy_print(Hospital, "ZY00000001", line);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), ErrEntryPointNotFound);
        EXPECT_TRUE(e.description().contains("of_zy_print"));
    }
    EXPECT_EQ(line, "untouched");
    // The other functions stay available.
    EXPECT_TRUE(readCard().ok());
}

TEST_F(LoaderTest, UploadNeedsAnArrayOfLines) {
    Variant o1, o2, o3;
    try {
        // The line list must be an array Variant; a single text is a TypeMismatch.
        client_.of_insertfor_vb("1", Variant("one line"), o1, o2, o3);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), err::TypeMismatch);
    }
    // An array of empty slots only is a valid, empty upload.
    EXPECT_EQ(client_.of_insertfor_vb("1", Variant(Variant::Array(3)), o1, o2, o3), 1);
    EXPECT_TRUE(isSuccess(o1.toText()));
}

// Status keeps its full 90 characters with trailing blanks. The card data holds Chinese text,
// which takes two bytes a character in the 90-byte buffer, so fewer than 90 characters come back.
TEST_F(LoaderTest, OutputsComeBackAsTheNinetyByteBuffers) {
    const Reply r = readCard();
    EXPECT_EQ(r.status.size(), 90);
    EXPECT_EQ(r.status.trimmed(), "1");
    // Chinese text takes two bytes a character: 90 bytes hold fewer characters.
    EXPECT_LT(r.data.size(), 90);
    EXPECT_EQ(r.data.trimmed(), r.text());
}

TEST_F(LoaderTest, BufferModeWritesNulTerminatedTexts) {
    const Reply normal = readCard();
    // Buffer mode is switched off straight after the read so later calls see normal replies.
    control({"buffer", "on"});
    const Reply buffered = readCard();
    control({"buffer", "off"});

    EXPECT_EQ(buffered.status.size(), 90);
    // The library writes "1" and a zero into the front of the caller's blank buffer and leaves the
    // caller's 88 blanks after it. That is why isSuccess, text() and why() must cut at the zero to
    // match normal mode.
    EXPECT_EQ(buffered.status.left(2), withZero("1", ""));
    EXPECT_EQ(buffered.status.mid(2), QString(88, ' '));  // the caller's blanks after the zero
    EXPECT_TRUE(isSuccess(buffered.status));
    EXPECT_TRUE(buffered.data.contains(QChar(0)));
    EXPECT_EQ(buffered.text(), normal.text());
    EXPECT_EQ(buffered.why(), normal.why());
}

TEST_F(LoaderTest, ToolSharesTheCentresFile) {
    // control("db") gives the simulator's database file. The tool, run against that file, empties
    // the reader, and the next readCard sees it, so both share the file's state. An unknown card
    // number makes the tool exit non-zero, which std::system passes back.
    const QString db = control({"db"}).trimmed();
    const QString tool = QStringLiteral(KVCENTRE_TOOL);
    const QString cmd = QStringLiteral("'%1' --db '%2' card none > /dev/null").arg(tool, db);
    ASSERT_EQ(std::system(cmd.toLocal8Bit().constData()), 0);
    const Reply r = readCard();
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.why(), "读卡器中没有医保卡");
    const QString bad = QStringLiteral("'%1' --db '%2' card 9999 2> /dev/null").arg(tool, db);
    EXPECT_NE(std::system(bad.toLocal8Bit().constData()), 0);
}

}  // namespace

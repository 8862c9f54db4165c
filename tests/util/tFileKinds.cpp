/*
 * Tests the file-kind checks. One set judges names a browser or desktop would open as a page or
 * script. Another judges content that starts as markup. Others cover pictures by name or
 * signature, and the program's own pages. Each test is a table or a list of expectations, with the
 * input streamed on failure.
 */
#include "util/uFileKinds.h"

#include <gtest/gtest.h>

// The rows show the check looks only at the last path part's extension, in any case, after
// trailing dots and spaces are dropped; '\' also separates parts, and a bare "htm" without a dot
// is not active.
TEST(FileKinds, NamesThatABrowserOrTheDesktopTakesForAPageOrAScript) {
    const struct {
        const char* name;
        bool active;
    } cases[] = {
        {"prices/evil.htm", true},
        {"EVIL.HTML", true},
        {"a.xhtml", true},
        {"a.svg", true},
        {"a.js", true},
        {"a.htm.", true},
        {"a.htm  ", true},
        {"x\\y.Desktop", true},
        {"a.mhtml", true},
        {"prices/price.pdf", false},
        {"prices/price.doc", false},
        {"htm", false},
        {"folder.htm/price.txt", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsActiveDocumentName(QString::fromUtf8(c.name)), c.active) << c.name;
}

TEST(FileKinds, MarkupIsKnownByItsFirstBytes) {
    EXPECT_TRUE(LooksLikeMarkup("<html>"));
    EXPECT_TRUE(LooksLikeMarkup("\xEF\xBB\xBF \r\n\t<svg"));
    // A UTF-16LE byte-order mark, a blank, then '<' with zero high bytes; the length is given
    // because the literal holds NUL bytes.
    EXPECT_TRUE(LooksLikeMarkup(QByteArray("\xFF\xFE \0<\0", 6)));
    // A '<' later in the data does not count; only the first non-blank character decides.
    EXPECT_FALSE(LooksLikeMarkup("%PDF-1.4 <"));
    EXPECT_FALSE(LooksLikeMarkup(""));
    // Here 'A' comes before '<', so the first character is not '<' and the data is not markup.
    EXPECT_FALSE(LooksLikeMarkup(QByteArray("\xFF\xFE"
                                            "A\0<\0",
                                            6)));
}

TEST(FileKinds, PicturesByNameAndBySignature) {
    EXPECT_TRUE(IsPictureName(QStringLiteral("logos/Rundo.GIF")));
    EXPECT_TRUE(IsPictureName(QStringLiteral("a.jpeg")));
    EXPECT_FALSE(IsPictureName(QStringLiteral("evil.htm")));
    EXPECT_FALSE(IsPictureName(QStringLiteral("evil.gif.htm")));
    // A picture name must end in its extension exactly; a trailing dot or a second extension
    // refuses it.
    EXPECT_FALSE(IsPictureName(QStringLiteral("evil.gif.")));
    EXPECT_FALSE(IsPictureName(QStringLiteral("gif")));
    EXPECT_TRUE(IsPictureData("GIF89a\x01\x00"));
    EXPECT_TRUE(IsPictureData("\x89PNG\r\n\x1a\n...."));
    EXPECT_TRUE(IsPictureData("\xFF\xD8\xFF\xE0"));
    EXPECT_FALSE(IsPictureData("<html><script>"));
    // A signature cut short is refused, so the whole signature must be present.
    EXPECT_FALSE(IsPictureData("GIF8"));
}

// Spelling differences are absorbed: letter case, '\' for '/', "./" parts and doubled slashes.
// Only the listed pages count, not any index.htm, and not a ".bak" copy.
TEST(FileKinds, TheProgramsOwnPagesInAnySpelling) {
    EXPECT_TRUE(IsProgramPage(QStringLiteral("info/index.htm")));
    EXPECT_TRUE(IsProgramPage(QStringLiteral("INFO\\Start.HTM")));
    EXPECT_TRUE(IsProgramPage(QStringLiteral("info/./dom/itemstat.htm")));
    EXPECT_TRUE(IsProgramPage(QStringLiteral("./info//index.htm")));
    EXPECT_TRUE(IsProgramPage(QStringLiteral("logos/logo.htm")));
    EXPECT_FALSE(IsProgramPage(QStringLiteral("info/stati/index.htm")));
    EXPECT_FALSE(IsProgramPage(QStringLiteral("info/start.htm.bak")));
}
